#include "host.h"

#include <cstdint>

#include "ipv4.h"
#include "ipv6.h"
#include "percent_encode.h"
#include "utf8.h"

namespace weburl::detail {

namespace {

constexpr byte_table kForbiddenHost =
    with_bytes(with_bytes(byte_table{}, std::string_view("\0", 1)), "\t\n\r #/:<>?@[\\]^|");

constexpr byte_table make_forbidden_domain() noexcept {
  byte_table t = with_bytes(kForbiddenHost, "%");
  for (std::size_t b = 0; b <= 0x1F; ++b) t[b] = 1;
  t[0x7F] = 1;
  return t;
}

constexpr byte_table kForbiddenDomain = make_forbidden_domain();

// Bytes that keep a domain off the short way: non-ASCII, and every
// forbidden domain code point ("%" among them).
constexpr byte_table make_not_plain() noexcept {
  byte_table t = kForbiddenDomain;
  for (std::size_t b = 0x80; b < 256; ++b) t[b] = 1;
  return t;
}

constexpr byte_table kNotPlain = make_not_plain();

// The common domain, ASCII without "%" and without a forbidden domain code
// point, needs neither percent-decoding nor ICU: domain to ASCII only
// lower-cases it. Writes it to `out` and returns true for such a domain;
// any other input takes the full way.
bool plain_ascii_domain(std::string_view input, std::string& out) {
  if (input.empty()) return false;
  out.assign(input);
  std::uint8_t not_plain = 0;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    not_plain |= kNotPlain[b];
    c = static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  }
  return not_plain == 0;
}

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

bool is_forbidden_host_code_point(unsigned char c) noexcept { return kForbiddenHost[c] != 0; }

bool is_forbidden_domain_code_point(unsigned char c) noexcept { return kForbiddenDomain[c] != 0; }

std::optional<parsed_host> parse_host(std::string_view input, bool is_opaque) {
  // 1. "[...]" is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return parsed_host{host_kind::ipv6, serialize_ipv6_host(*address)};
  }
  // 2. Non-special URLs keep their host opaque.
  if (is_opaque) return parse_opaque_host(input);
  // 4. Percent-decode, then UTF-8 decode without BOM (with replacement).
  // 5.-6. Domain to ASCII.
  std::optional<std::string> ascii(std::in_place);
  if (!plain_ascii_domain(input, *ascii)) {
    ascii = domain_to_ascii(utf8_with_replacement(percent_decode(input)));
    if (!ascii) return std::nullopt;
  }
  // 7. A host whose last label is a number is an IPv4 address or a failure.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return parsed_host{host_kind::ipv4, serialize_ipv4(*address)};
  }
  return parsed_host{host_kind::domain, std::move(*ascii)};
}

}  // namespace weburl::detail
