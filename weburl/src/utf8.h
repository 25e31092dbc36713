// UTF-8 decoding with replacement, as the Encoding Standard's UTF-8 decoder
// does it: every invalid sequence (maximal subpart) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace weburl::detail {

[[nodiscard]] bool is_ascii(std::string_view bytes) noexcept;

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (EF BF BD).
// Valid input comes back unchanged.
[[nodiscard]] std::string utf8_with_replacement(std::string_view bytes);

}  // namespace weburl::detail
