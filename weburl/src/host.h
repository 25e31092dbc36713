// The URL Standard's host parser: bracketed IPv6, opaque hosts of
// non-special URLs, and domains (percent-decoded, domain to ASCII, then IPv4
// when the last label is a number).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "weburl/url.h"

namespace weburl::detail {

struct parsed_host {
  host_kind kind = host_kind::none;
  std::string serialized;  // "[::1]" for IPv6, dotted decimal for IPv4
};

[[nodiscard]] bool is_forbidden_host_code_point(unsigned char c) noexcept;
[[nodiscard]] bool is_forbidden_domain_code_point(unsigned char c) noexcept;

// `input` is valid UTF-8; std::nullopt on failure.
[[nodiscard]] std::optional<parsed_host> parse_host(std::string_view input, bool is_opaque);

}  // namespace weburl::detail
