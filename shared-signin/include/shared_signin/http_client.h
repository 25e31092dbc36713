// The blocking HTTPS client of the shared sign-in, on libcurl with OpenSSL.
// It speaks only to the web application's origin: POST with a JSON body,
// connect timeout 4 s, 8 s until the response head and 8 s again for the
// body, User-Agent "VelkoDesktop-Signin/0.1.0", the proxy variables as curl
// honours them (http_proxy, https_proxy, ALL_PROXY, NO_PROXY and the lower-
// and upper-case forms curl reads). Redirects are followed only to https, and
// the Authorization header never goes to another host than the origin.
//
// No thread of its own: every call blocks its caller. One client is used by
// one thread at a time; the requests of one client may share a connection.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// Where the sign-in API lives: the web application's https origin ("https://"
// + host, no trailing slash) and, for tests only, a CA bundle to trust
// instead of the system's. The program builds it once from its compiled-in
// host; nothing in the environment or on the command line can change it.
struct ApiEndpoint {
  std::string origin;
  std::optional<std::filesystem::path> ca_bundle;
};

struct HttpClientSettings {
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::chrono::milliseconds request_timeout;  // until the head, and again for the body
  std::optional<std::string> user_agent;
};

// The sign-in client's settings, and those of the plain default client it
// falls back to when curl refuses an option: curl's own defaults (no connect
// timeout of its own, no User-Agent, no redirect followed) and 30 s.
[[nodiscard]] HttpClientSettings signin_client_settings();
[[nodiscard]] HttpClientSettings fallback_client_settings();

enum class BodyState {
  not_read,  // not a 2xx reply, or only the head was asked for
  complete,  // the whole body arrived within the request timeout
  failed,    // the body could not be read to its end (timeout, reset, too large)
};

struct HttpResponse {
  long status = 0;  // of the final response, after redirects
  BodyState body_state = BodyState::not_read;
  std::string body;
};

enum class BodyPolicy {
  read_success,  // read the body of a 2xx reply; never the body of any other
  head_only,     // return as soon as the final head has arrived
};

class HttpClient {
 public:
  HttpClient(ApiEndpoint endpoint, HttpClientSettings settings);
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  [[nodiscard]] const ApiEndpoint& endpoint() const noexcept;
  [[nodiscard]] const HttpClientSettings& settings() const noexcept;

  // POSTs `json_body` (Content-Type "application/json") to origin + `path`,
  // with "Authorization: Bearer " + `bearer` when given. The error is why no
  // final response head arrived (not built, not sent, connection, TLS,
  // redirect refused, timeout); it is a message for diagnostics only. A
  // bearer token that cannot be a header value is refused before anything is
  // sent.
  [[nodiscard]] std::expected<HttpResponse, std::string> post_json(std::string_view path,
                                                                  const std::string& json_body,
                                                                  std::optional<std::string_view> bearer,
                                                                  BodyPolicy policy);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new client for `endpoint` with the sign-in settings, or with the fallback
// settings when those cannot be applied. Never fails.
[[nodiscard]] HttpClient signin_http_client(ApiEndpoint endpoint);

// True when `value` may stand in a header: no control byte but tab, no 0x7F.
[[nodiscard]] bool is_header_value(std::string_view value) noexcept;

}  // namespace signin
