// Full Unicode lower-casing, backed by ICU. UTF-8 validity and White_Space
// trimming come from shared_signin/unicode_text.h, the rule both layers share.
#pragma once

#include <string>
#include <string_view>

namespace velko::text {

// Full Unicode lower-casing (language-neutral, may change the length). The
// input must be valid UTF-8.
[[nodiscard]] std::string to_lower_full(std::string_view value);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view value);

}  // namespace velko::text
