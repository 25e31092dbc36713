// Stand-in for the URL parser while it is being written: parses nothing, so
// every URL pattern matches nothing. Linked into these tests only.
#include <weburl/url.h>

namespace weburl {
std::expected<url, parse_error> parse(std::string_view, const url*) {
  return std::unexpected(parse_error::failure);
}
}  // namespace weburl
