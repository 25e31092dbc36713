// Percent-decoding of the paths of our own schemes' requests.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>

namespace fw::detail {

// The decoded bytes; nullopt when they would hold a NUL byte.
inline std::optional<std::string> percent_decode(std::string_view text) {
  const std::string raw(text);
  gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  if (!decoded) return std::nullopt;
  std::string out(decoded);
  g_free(decoded);
  return out;
}

}  // namespace fw::detail
