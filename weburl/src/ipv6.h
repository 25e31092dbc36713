// IPv6 hosts: the URL Standard's IPv6 parser (with "::" compression and a
// trailing dotted IPv4 part) and serializer (longest run of zeros as "::").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl::detail {

using ipv6_address = std::array<std::uint16_t, 8>;

// `input` is the text between the brackets; std::nullopt on failure.
[[nodiscard]] std::optional<ipv6_address> parse_ipv6(std::string_view input) noexcept;

// In brackets, as a URL's host: "[2001:db8::1]".
[[nodiscard]] std::string serialize_ipv6_host(const ipv6_address& address);

}  // namespace weburl::detail
