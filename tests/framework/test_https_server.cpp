/*
 * Runs an HTTPS and a plain HTTP server on loopback ports, each on its own thread, to give tests
 * pages from origins other than the application's. Construction makes the certificate, registers
 * the routes, binds, and only then starts listening, so the ports are known when the constructor
 * returns. One route holds its answer: its handler and the test meet through two flags under a
 * mutex and a condition variable. Destruction releases that handler before it stops and joins the
 * threads.
 */
#include "test_https_server.h"

#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "test_app.h"

namespace fwtest {

namespace {
// A page of a foreign origin, put into an own-content page as a subframe. It
// calls a command (test_count unless the query names one, with the query's
// args) with the invoke key the test handed it (so only its origin can refuse
// it) and tells its parent the outcome.
constexpr const char* kFramePage = R"(<!doctype html><title>foreign</title><script>
const query = new URLSearchParams(location.search);
const key = query.get('key');
const command = encodeURIComponent(query.get('command') || 'test_count');
fetch('ipc://localhost/' + command, {method: 'POST', headers: {'Content-Type': 'application/json',
  'Fw-Invoke-Key': key}, body: query.get('args') || '{}'})
  .then(r => r.text().then(t => parent.postMessage({status: r.status, body: JSON.parse(t)}, '*')))
  .catch(e => parent.postMessage({status: 0, body: String(e)}, '*'));
</script>)";
}  // namespace

// `held_lock` guards both held flags, and `held_changed` signals a change of either one. The flags
// go from false to true and are not reset, so one server object offers a single hold.
struct HttpsServer::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  httplib::Server plain;
  std::thread plain_thread;
  int plain_port = 0;
  std::mutex held_lock;
  std::condition_variable held_changed;
  bool held_arrived = false;
  bool held_released = false;
};

HttpsServer::HttpsServer(const std::string& dir) : impl_(std::make_unique<Impl>()) {
  cert_ = dir + "/cert.pem";
  const std::string key = dir + "/key.pem";
  // The certificate names both the IP address and "localhost", so it fits origin() as well as
  // foreign_origin(). The key is written without a passphrase, so the server can load it
  // unattended.
  const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                              " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" + key + "' -out '" + cert_ +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  impl_->server = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
  if (!impl_->server->is_valid()) throw std::runtime_error("the HTTPS server cannot use its certificate");
  impl_->server->Get("/top.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>remote</title><body>remote</body>", "text/html");
  });
  impl_->server->Get("/early.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(early_listen_page(), "text/html");
  });
  impl_->server->Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kFramePage, "text/html");
  });
  // The handler keeps a plain pointer to Impl. That works because the destructor joins the server
  // thread before Impl is destroyed.
  impl_->server->Get("/held.html", [impl = impl_.get()](const httplib::Request&, httplib::Response& res) {
    // The wait gives up this lock while it sleeps, which lets wait_held() and release_held() take
    // it.
    std::unique_lock guard(impl->held_lock);
    impl->held_arrived = true;
    impl->held_changed.notify_all();
    // A guard against a test that never releases it, not a wait for time.
    impl->held_changed.wait_for(guard, std::chrono::seconds(120), [impl] { return impl->held_released; });
    // Reached after the release or after 120 seconds; the page is sent in both cases.
    res.set_content("<!doctype html><title>held</title><body>held</body>", "text/html");
  });
  // Binding happens here and not on the thread, so the chosen port can be read without
  // synchronisation and a failure can be thrown to the caller.
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("the HTTPS server cannot bind");
  // listen_after_bind() blocks until stop(), hence a thread of its own.
  impl_->thread = std::thread([server = impl_->server.get()] { server->listen_after_bind(); });
  impl_->plain.Get("/top.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>plain</title><body>plain</body>", "text/html");
  });
  impl_->plain_port = impl_->plain.bind_to_any_port("127.0.0.1");
  if (impl_->plain_port <= 0) throw std::runtime_error("the plain HTTP server cannot bind");
  impl_->plain_thread = std::thread([server = &impl_->plain] { server->listen_after_bind(); });
}

HttpsServer::~HttpsServer() {
  // Must come first: a handler still waiting in "/held.html" would otherwise delay the join until
  // its 120 seconds are over.
  release_held();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->plain.stop();
  if (impl_->plain_thread.joinable()) impl_->plain_thread.join();
}

// False means that the limit passed. A request that arrived before this call counts too, since the
// flag stays set.
bool HttpsServer::wait_held(std::chrono::seconds limit) {
  std::unique_lock guard(impl_->held_lock);
  return impl_->held_changed.wait_for(guard, limit, [this] { return impl_->held_arrived; });
}

// May be called before any request arrives; later loads of "/held.html" are then answered without
// a wait.
void HttpsServer::release_held() {
  std::lock_guard guard(impl_->held_lock);
  impl_->held_released = true;
  impl_->held_changed.notify_all();
}

std::string HttpsServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
std::string HttpsServer::foreign_origin() const { return "https://localhost:" + std::to_string(impl_->port); }
std::string HttpsServer::plain_origin() const { return "http://127.0.0.1:" + std::to_string(impl_->plain_port); }

}  // namespace fwtest
