// A request to one of the framework's custom schemes, as plain values, with
// the one way to answer it. Made by the web-view file, which alone speaks to
// WebKit; the transport and the own-content handler work on this.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace fw::detail {

enum class BodyError { too_large, unreadable };

struct SchemeRequest {
  virtual ~SchemeRequest() = default;

  std::string method;
  std::string host;  // own-content requests only: page calls need none
  std::string path;  // as sent, still percent-encoded
  std::optional<std::string> origin;      // the engine's Origin header
  std::optional<std::string> invoke_key;  // the page API's key header
  std::string content_type;
  WebKitWebView* view = nullptr;

  // Reads the body, at most `limit` bytes. Bodies are never read before the
  // checks that need none of them, and read once.
  virtual std::expected<std::string, BodyError> read_body(std::size_t limit) = 0;

  using Headers = std::vector<std::pair<std::string, std::string>>;
  // Answers the request; main thread, once (later answers are ignored).
  virtual void respond(int status, std::string content_type, std::string body,
                       Headers headers = {}) = 0;
};

}  // namespace fw::detail
