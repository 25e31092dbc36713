#include "host.h"

#include "ipv4.h"
#include "ipv6.h"
#include "percent_encode.h"
#include "utf8.h"

namespace weburl::detail {

namespace {

// The Standard's opaque-host parser.
std::optional<parsed_host> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  parsed_host host;
  host.kind = input.empty() ? host_kind::empty : host_kind::opaque;
  append_percent_encoded(host.serialized, input, encode_set::c0_control);
  return host;
}

}  // namespace

bool is_forbidden_host_code_point(unsigned char c) noexcept {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) noexcept {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<parsed_host> parse_host(std::string_view input, bool is_opaque) {
  // 1. "[...]" is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return parsed_host{host_kind::ipv6, "[" + serialize_ipv6(*address) + "]"};
  }
  // 2. Non-special URLs keep their host opaque.
  if (is_opaque) return parse_opaque_host(input);
  // 4. Percent-decode, then UTF-8 decode without BOM (with replacement).
  const std::string domain = utf8_with_replacement(percent_decode(input));
  // 5.-6. Domain to ASCII.
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // 7. A host whose last label is a number is an IPv4 address or a failure.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return parsed_host{host_kind::ipv4, serialize_ipv4(*address)};
  }
  return parsed_host{host_kind::domain, std::move(*ascii)};
}

}  // namespace weburl::detail
