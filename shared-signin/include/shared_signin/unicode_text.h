// UTF-8 validity and trimming of the Unicode White_Space characters: the
// "white space" of every text rule of shared sign-in and of the shell's
// locale and switch readings.
#pragma once

#include <string_view>

namespace signin::text {

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// Removes White_Space code points at both ends. Bytes that are not valid
// UTF-8 are never white space, so they stop the trim.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace signin::text
