// Small Unicode helpers over UTF-8 text, backed by ICU.
#pragma once

#include <string>
#include <string_view>

namespace velko::text {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

// `value` without the Unicode White_Space characters at either end. The
// input must be valid UTF-8.
[[nodiscard]] std::string_view trim_white_space(std::string_view value) noexcept;

// Full Unicode lower-casing (language-neutral, may change the length). The
// input must be valid UTF-8.
[[nodiscard]] std::string to_lower_full(std::string_view value);

}  // namespace velko::text
