#include "fake_webapp.h"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "connect_proxy.h"
#include "test_certificates.h"
#include "velko/build_settings.h"

namespace fake {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::filesystem::path make_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velko-fake-webapp.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("fake web app: mkdtemp failed");
  return pattern;
}

Request convert(const httplib::Request& in) {
  Request out;
  out.method = in.method;
  out.path = in.path;
  out.target = in.target;
  for (const auto& [name, value] : in.headers) out.headers.emplace_back(name, value);
  out.params.insert(in.params.begin(), in.params.end());
  out.body = in.body;
  return out;
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> Request::param(const std::string& name) const {
  const auto it = params.find(name);
  if (it == params.end()) return std::nullopt;
  return it->second;
}

struct FakeWebApp::State {
  std::filesystem::path dir;
  TestCertificates certs;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  std::atomic<bool> listener_ended{false};
  int port = 0;
  std::unique_ptr<ConnectProxy> proxy;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<Request> requests;

  // Sleeps for `span` unless the fake stops first; true when it slept fully.
  bool pause(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, span, [this] { return stopping; });
  }

  void handle(const httplib::Request& in, httplib::Response& out) {
    Request request = convert(in);
    Handler handler;
    {
      std::lock_guard lock(mutex);
      requests.push_back(request);
      const std::string method = request.method == "HEAD" ? "GET" : request.method;
      const auto it = routes.find({method, request.path});
      if (it != routes.end()) handler = it->second;
    }
    changed.notify_all();
    Reply reply = handler ? handler(request)
                          : Reply{.status = 404,
                                  .body = "not scripted: " + request.method + " " + request.path,
                                  .content_type = "text/plain"};
    if (reply.head_delay.count() > 0 && !pause(reply.head_delay)) {
      out.status = 503;
      return;
    }
    out.status = reply.status;
    for (const auto& [name, value] : reply.headers) out.set_header(name, value);
    if (reply.body_stall.count() <= 0 || reply.body.empty()) {
      out.set_content(reply.body, reply.content_type);
      return;
    }
    auto body = std::make_shared<const std::string>(std::move(reply.body));
    const std::size_t split = std::min(reply.stall_after_bytes, body->size());
    const auto stall = reply.body_stall;
    out.set_content_provider(
        body->size(), reply.content_type,
        [this, body, split, stall](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < split) return sink.write(body->data() + offset, split - offset);
          if (offset == split && !pause(stall)) return false;  // stopping: drop the connection
          return sink.write(body->data() + offset, body->size() - offset);
        });
  }
};

FakeWebApp::FakeWebApp() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.dir = make_temp_dir();
  s.certs = make_test_certificates(s.dir, certificate_dns_names(), {"127.0.0.1"});
  s.server = std::make_unique<httplib::SSLServer>(s.certs.leaf_cert.c_str(), s.certs.leaf_key.c_str());
  if (!s.server->is_valid()) throw std::runtime_error("fake web app: TLS server set-up failed");
  const auto handler = [&s](const httplib::Request& in, httplib::Response& out) { s.handle(in, out); };
  s.server->Get(".*", handler);
  s.server->Post(".*", handler);
  s.server->Put(".*", handler);
  s.server->Patch(".*", handler);
  s.server->Delete(".*", handler);
  s.server->Options(".*", handler);
  s.port = s.server->bind_to_any_port("127.0.0.1");
  try {
    if (s.port <= 0) throw std::runtime_error("fake web app: cannot listen on 127.0.0.1");
    s.proxy = std::make_unique<ConnectProxy>(static_cast<std::uint16_t>(s.port));
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(s.dir, ignored);
    throw;
  }
  s.listener = std::thread([&s] {
    s.server->listen_after_bind();
    s.listener_ended = true;
  });
  // The server's stop() does nothing until its loop has begun: wait for it,
  // or a fake destroyed right away would wait for its listener for ever.
  while (!s.server->is_running() && !s.listener_ended)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!s.server->is_running()) {
    s.listener.join();
    s.proxy.reset();
    std::error_code ignored;
    std::filesystem::remove_all(s.dir, ignored);
    throw std::runtime_error("fake web app: the HTTPS server did not start");
  }
}

FakeWebApp::~FakeWebApp() {
  State& s = *state_;
  s.proxy.reset();
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.changed.notify_all();
  s.server->stop();
  if (s.listener.joinable()) s.listener.join();
  std::error_code ignored;
  std::filesystem::remove_all(s.dir, ignored);
}

std::uint16_t FakeWebApp::port() const noexcept { return static_cast<std::uint16_t>(state_->port); }
std::string FakeWebApp::origin() const { return "https://127.0.0.1:" + std::to_string(state_->port); }
std::uint16_t FakeWebApp::proxy_port() const noexcept { return state_->proxy->port(); }
std::string FakeWebApp::proxy_url() const { return state_->proxy->url(); }
std::vector<std::string> FakeWebApp::proxy_targets() const { return state_->proxy->connect_targets(); }
const std::filesystem::path& FakeWebApp::ca_path() const noexcept { return state_->certs.ca_cert; }
const std::filesystem::path& FakeWebApp::cert_path() const noexcept { return state_->certs.leaf_cert; }
const std::filesystem::path& FakeWebApp::dir() const noexcept { return state_->dir; }

std::vector<std::string> FakeWebApp::certificate_dns_names() {
  return {std::string(velko::kAppHost), std::string(velko::kServiceHost),
          "*." + std::string(velko::kProductDomain), std::string(velko::kProductDomain), "localhost"};
}

void FakeWebApp::reply(const std::string& method, const std::string& path, Reply reply) {
  serve(method, path, [reply = std::move(reply)](const Request&) { return reply; });
}

void FakeWebApp::serve(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{method, path}] = std::move(handler);
}

void FakeWebApp::serve_page(const std::string& path, std::string html, std::string content_type) {
  reply("GET", path, Reply{.status = 200, .body = std::move(html), .content_type = std::move(content_type)});
}

void FakeWebApp::clear_routes() {
  std::lock_guard lock(state_->mutex);
  state_->routes.clear();
}

std::vector<Request> FakeWebApp::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<Request> FakeWebApp::requests_to(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  std::vector<Request> out;
  for (const auto& r : state_->requests)
    if (r.path == path) out.push_back(r);
  return out;
}

void FakeWebApp::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

bool FakeWebApp::wait_for_requests(std::string_view path, std::size_t count,
                                   std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                                  [&](const Request& r) { return r.path == path; })) >= count;
  });
}

}  // namespace fake
