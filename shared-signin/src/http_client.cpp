#include "shared_signin/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

namespace signin {
namespace {

using Clock = std::chrono::steady_clock;

// Far above any reply of the sign-in API; a bigger body is not read into
// memory, it counts as unreadable.
constexpr std::size_t kMaxBodyBytes = 4u << 20;
constexpr long kMaxRedirects = 10;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// What the callbacks of one transfer share.
struct Transfer {
  CURL* handle = nullptr;
  BodyPolicy policy = BodyPolicy::read_success;
  std::chrono::milliseconds request_timeout{};
  Clock::time_point deadline;
  bool saw_location = false;  // in the head being read
  bool final_head = false;
  bool stopped_after_head = false;
  bool timed_out = false;
  long status = 0;
  std::string body;
};

// Called for every header line of every head (interim, redirect, final).
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") {
    if (starts_with_ci(line, "http/")) t.saw_location = false;
    if (starts_with_ci(line, "location:")) t.saw_location = true;
    return n;
  }
  long code = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &code);
  // 1xx heads and redirects that curl is about to follow are not the answer.
  if (code == 0 || code / 100 == 1 || (code / 100 == 3 && t.saw_location)) return n;
  t.final_head = true;
  t.status = code;
  if (t.policy == BodyPolicy::head_only || code < 200 || code > 299) {
    t.stopped_after_head = true;
    return 0;  // stop here: the body is never read
  }
  t.deadline = Clock::now() + t.request_timeout;  // the body gets its own span
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t.body.size() + n > kMaxBodyBytes) return 0;
  try {
    t.body.append(data, n);
  } catch (...) {
    return 0;
  }
  return n;
}

// Runs the transfer of `easy` on `multi` until it ends or the transfer's
// deadline passes. The deadline moves when the final head arrives (the body
// gets its own span), and is checked after every wake-up: curl's own
// progress checks come only about once a second while no data moves.
CURLcode run_until_deadline(CURLM* multi, CURL* easy, Transfer& t) {
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OK;
  while (true) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      for (CURLMsg* msg; (msg = curl_multi_info_read(multi, &left)) != nullptr;)
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
      break;
    }
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(t.deadline - Clock::now());
    if (remaining.count() <= 0) {
      t.timed_out = true;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // curl shortens the wait for its own timers (the connect timeout among them).
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<std::int64_t>(remaining.count(), 1000)),
                        nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

// What every handle of ours needs, whatever the client: no signals from curl
// in a threaded program, a proxy's CONNECT reply kept out of on_header (it is
// not the server's head), and the endpoint's trust (tests only; where it
// cannot be set the system's trust stays, which is never weaker). Failures
// are ignored: none of them is a setting of the client.
void apply_handle_needs(CURL* h, const ApiEndpoint& endpoint) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (endpoint.ca_bundle) curl_easy_setopt(h, CURLOPT_CAINFO, endpoint.ca_bundle->c_str());
}

// The options of a client built with `s`; false when curl refuses one.
bool apply_client_options(CURL* h, const HttpClientSettings& s) {
  bool ok = true;
  if (s.connect_timeout)
    ok &= curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connect_timeout->count())) == CURLE_OK;
  if (s.user_agent) ok &= curl_easy_setopt(h, CURLOPT_USERAGENT, s.user_agent->c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
  // Authorization set as a header goes to the origin's host only (curl's
  // default; spelled out because it guards a credential).
  ok &= curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L) == CURLE_OK;
  return ok;
}

}  // namespace

HttpClientSettings signin_client_settings() {
  return {std::chrono::seconds(4), std::chrono::seconds(8), "VelkoDesktop-Signin/0.1.0"};
}

HttpClientSettings fallback_client_settings() { return {std::nullopt, std::chrono::seconds(30), std::nullopt}; }

bool is_header_value(std::string_view value) noexcept {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

struct HttpClient::Impl {
  ApiEndpoint endpoint;
  HttpClientSettings settings;
  CurlHandle handle;
  MultiHandle multi;   // holds the connection cache between the requests
  bool plain = false;  // the fallback: curl's own defaults, none of our options
};

HttpClient::HttpClient(ApiEndpoint endpoint, HttpClientSettings settings)
    : impl_(std::make_unique<Impl>(Impl{std::move(endpoint), std::move(settings), nullptr, nullptr})) {
  global_init_once();
  impl_->multi.reset(curl_multi_init());
  impl_->handle.reset(curl_easy_init());
  // Options that curl refuses leave the plain default client, which applies
  // none of them again (so not the one that failed either). It follows no
  // redirect, which is curl's default, so none can lead to plain http.
  if (impl_->handle && !apply_client_options(impl_->handle.get(), impl_->settings)) {
    impl_->settings = fallback_client_settings();
    impl_->plain = true;
  }
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

const ApiEndpoint& HttpClient::endpoint() const noexcept { return impl_->endpoint; }
const HttpClientSettings& HttpClient::settings() const noexcept { return impl_->settings; }

std::expected<HttpResponse, std::string> HttpClient::post_json(std::string_view path,
                                                              const std::string& json_body,
                                                              std::optional<std::string_view> bearer,
                                                              BodyPolicy policy) {
  CURL* h = impl_->handle.get();
  if (h == nullptr || impl_->multi == nullptr) return std::unexpected("no HTTP handle");
  if (bearer && !is_header_value(*bearer)) return std::unexpected("access token is not a header value");

  // The connection cache is the multi handle's, so the requests of one client
  // may share a connection.
  curl_easy_reset(h);
  apply_handle_needs(h, impl_->endpoint);
  if (!impl_->plain && !apply_client_options(h, impl_->settings)) return std::unexpected("cannot apply settings");

  const std::string url = impl_->endpoint.origin + std::string(path);
  // No "Expect: 100-continue" round trip for long bodies.
  std::string lines[3] = {"Content-Type: application/json", "Expect:", {}};
  if (bearer) lines[2] = "Authorization: Bearer " + std::string(*bearer);
  HeaderList headers;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return std::unexpected("cannot build headers");
    if (!headers) headers.reset(grown);
  }

  Transfer transfer;
  transfer.handle = h;
  transfer.policy = policy;
  transfer.request_timeout = impl_->settings.request_timeout;
  char error_text[CURL_ERROR_SIZE] = {};

  bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_POSTFIELDS, json_body.data()) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size())) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  ok &= curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (!ok) return std::unexpected("cannot build the request");

  transfer.deadline = Clock::now() + transfer.request_timeout;
  const CURLcode rc = run_until_deadline(impl_->multi.get(), h, transfer);
  // Nothing of this transfer may be reached through the handle afterwards.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

  if (transfer.stopped_after_head) return HttpResponse{transfer.status, BodyState::not_read, {}};
  if (!transfer.final_head) {
    if (rc == CURLE_OK) {  // ended on a redirect head that curl did not follow
      long code = 0;
      curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
      return HttpResponse{code, BodyState::not_read, {}};
    }
    if (transfer.timed_out) return std::unexpected("no response head within the request timeout");
    return std::unexpected(std::string(curl_easy_strerror(rc)) + (error_text[0] ? ": " : "") + error_text);
  }
  if (rc != CURLE_OK) return HttpResponse{transfer.status, BodyState::failed, {}};
  return HttpResponse{transfer.status, BodyState::complete, std::move(transfer.body)};
}

HttpClient signin_http_client(ApiEndpoint endpoint) {
  return HttpClient(std::move(endpoint), signin_client_settings());
}

}  // namespace signin
