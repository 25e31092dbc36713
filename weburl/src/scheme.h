// The special schemes and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace weburl::detail {

[[nodiscard]] bool is_special_scheme(std::string_view scheme) noexcept;

// The scheme's default port; none for "file" and for non-special schemes.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;

}  // namespace weburl::detail
