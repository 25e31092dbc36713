// What nlohmann's reader lets through that is not one JSON text: it skips a
// leading byte-order mark and takes a NUL byte as the end of the input, so
// `{...}\0junk` would read as `{...}`. Raw NUL is never JSON.
#pragma once

#include <string_view>

namespace signin::detail {

[[nodiscard]] inline bool reader_would_misread(std::string_view text) noexcept {
  return text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos;
}

}  // namespace signin::detail
