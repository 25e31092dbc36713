// The URL Standard's percent-encode sets, UTF-8 percent-encoding and
// percent-decoding. Input is UTF-8; every byte of a non-ASCII code point is
// above U+007E and so in every set, which lets encoding work byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace weburl::detail {

enum class encode_set {
  c0_control,     // C0 controls and everything above U+007E
  fragment,       // c0_control + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ^ ` { }
  userinfo,       // path + / : ; = @ [ \ ] |
  component,      // userinfo + $ % & + ,
};

// A set of bytes as a lookup table: one load tells whether a byte is in it
// (1) or not (0). Bytes, not bools, so that look-ups combine with "|".
using byte_table = std::array<std::uint8_t, 256>;

constexpr byte_table with_bytes(byte_table t, std::string_view bytes) noexcept {
  for (const char c : bytes) t[static_cast<unsigned char>(c)] = 1;
  return t;
}

constexpr byte_table make_c0_control_table() noexcept {
  byte_table t{};
  for (std::size_t b = 0; b < 0x20; ++b) t[b] = 1;
  for (std::size_t b = 0x7F; b < 256; ++b) t[b] = 1;
  return t;
}

inline constexpr byte_table kC0ControlSet = make_c0_control_table();
inline constexpr byte_table kFragmentSet = with_bytes(kC0ControlSet, " \"<>`");
inline constexpr byte_table kQuerySet = with_bytes(kC0ControlSet, " \"#<>");
inline constexpr byte_table kSpecialQuerySet = with_bytes(kQuerySet, "'");
inline constexpr byte_table kPathSet = with_bytes(kQuerySet, "?^`{}");
inline constexpr byte_table kUserinfoSet = with_bytes(kPathSet, "/:;=@[\\]|");
inline constexpr byte_table kComponentSet = with_bytes(kUserinfoSet, "$%&+,");

[[nodiscard]] const byte_table& table_of(encode_set set) noexcept;
[[nodiscard]] bool in_encode_set(unsigned char byte, encode_set set) noexcept;

// Appends "%XX" for `byte`.
void append_percent_byte(std::string& out, unsigned char byte);

// Appends `bytes` to `out`, each byte in `set` written as "%XX"; the runs
// between such bytes are copied at once.
void append_percent_encoded(std::string& out, std::string_view bytes, const byte_table& set);
void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set);
void append_percent_encoded(std::string& out, char byte, encode_set set);

// "%XX" with two hex digits becomes the byte; any other "%" stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

// -1 when not a hex digit.
[[nodiscard]] constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
[[nodiscard]] constexpr bool is_hex_digit(char c) noexcept { return hex_value(c) >= 0; }

}  // namespace weburl::detail
