// IPv4 hosts: the URL Standard's "ends in a number" test, the IPv4 parser
// (decimal, 0x hex and 0 octal parts, one to four of them) and serializer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl::detail {

// True when the last label (ignoring one trailing dot) is all digits or a
// 0x hex number: such a host must be an IPv4 address or nothing.
[[nodiscard]] bool ends_in_a_number(std::string_view input) noexcept;

// std::nullopt on failure.
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input) noexcept;

[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);

}  // namespace weburl::detail
