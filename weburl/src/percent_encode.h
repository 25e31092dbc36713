// The URL Standard's percent-encode sets, UTF-8 percent-encoding and
// percent-decoding. Input is UTF-8; every byte of a non-ASCII code point is
// above U+007E and so in every set, which lets encoding work byte by byte.
#pragma once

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

[[nodiscard]] bool in_encode_set(unsigned char byte, encode_set set) noexcept;

// Appends `bytes` to `out`, each byte in `set` written as "%XX".
void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set);
void append_percent_encoded(std::string& out, char byte, encode_set set);

// "%XX" with two hex digits becomes the byte; any other "%" stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

[[nodiscard]] bool is_hex_digit(char c) noexcept;
[[nodiscard]] int hex_value(char c) noexcept;  // -1 when not a hex digit

}  // namespace weburl::detail
