// The fake web application: HTTPS on 127.0.0.1 (an ephemeral port) with a
// throwaway CA, scripted replies per path, arbitrary handlers for pages, a
// record of every request, and a CONNECT proxy that routes the build's real
// host names to it.
//
//   fake::FakeWebApp app;
//   app.reply("POST", "/api/sso/ticket", {.status = 200, .body = R"({"ticket":"...")"});
//   app.serve_page("/app/computers", "<title>panel</title>");
//   ... client with CA app.ca_path() against app.origin(), or
//       https_proxy=app.proxy_url() against "https://app.velko.ir" ...
//   auto seen = app.requests_to("/api/sso/ticket");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What the fake answers. The delays let a test stand in for a slow or stuck
// server; every delay ends early when the fake is destroyed.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  HeaderList headers;  // extra response headers (e.g. Location)
  // Wait this long before sending anything (the response head included).
  std::chrono::milliseconds head_delay{0};
  // After the head and the first `stall_after_bytes` bytes of the body, wait
  // this long before sending the rest. The head announces the full length.
  std::chrono::milliseconds body_stall{0};
  std::size_t stall_after_bytes = 1;
};

// One request as the fake received it.
struct Request {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request target exactly as sent ("/p?a=%2F")
  HeaderList headers;  // names as sent, sorted by name (case-insensitively)
  std::multimap<std::string, std::string> params;  // decoded query parameters
  std::string body;

  // First header of that name, compared case-insensitively.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  // First query parameter of that name.
  [[nodiscard]] std::optional<std::string> param(const std::string& name) const;
};

using Handler = std::function<Reply(const Request&)>;

class FakeWebApp {
 public:
  // Makes the certificates in a fresh temporary folder (under TMPDIR) and
  // starts the HTTPS server and the CONNECT proxy. Throws std::runtime_error
  // when any of it fails.
  FakeWebApp();
  // Stops the proxy and the server, wakes every delayed reply and removes the
  // temporary folder.
  ~FakeWebApp();
  FakeWebApp(const FakeWebApp&) = delete;
  FakeWebApp& operator=(const FakeWebApp&) = delete;

  [[nodiscard]] std::uint16_t port() const noexcept;
  // "https://127.0.0.1:PORT": the fake reached directly.
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::uint16_t proxy_port() const noexcept;
  // "http://127.0.0.1:PROXYPORT", the value for https_proxy.
  [[nodiscard]] std::string proxy_url() const;
  // Every CONNECT target the proxy was asked for ("app.velko.ir:443").
  [[nodiscard]] std::vector<std::string> proxy_targets() const;

  // The throwaway CA (PEM), the server certificate (PEM) and the folder.
  [[nodiscard]] const std::filesystem::path& ca_path() const noexcept;
  [[nodiscard]] const std::filesystem::path& cert_path() const noexcept;
  [[nodiscard]] const std::filesystem::path& dir() const noexcept;
  // The DNS names and addresses the server certificate holds.
  [[nodiscard]] static std::vector<std::string> certificate_dns_names();

  // Answers every `method` request to `path` with `reply` from now on
  // (replacing an earlier script or handler for the same pair). `method` is
  // upper case ("GET", "POST"); GET scripts also answer HEAD.
  void reply(const std::string& method, const std::string& path, Reply reply);
  // Answers with `handler`, called on a server thread; it must be thread-safe.
  void serve(const std::string& method, const std::string& path, Handler handler);
  // A GET page (text/html unless said otherwise).
  void serve_page(const std::string& path, std::string html,
                  std::string content_type = "text/html; charset=utf-8");
  // Forgets every script and handler. Unscripted requests get 404.
  void clear_routes();

  // Every request received so far, in arrival order.
  [[nodiscard]] std::vector<Request> requests() const;
  [[nodiscard]] std::vector<Request> requests_to(std::string_view path) const;
  void clear_requests();
  // Waits until at least `count` requests to `path` have arrived; false when
  // `timeout` passed first.
  bool wait_for_requests(std::string_view path, std::size_t count,
                         std::chrono::milliseconds timeout) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fake
