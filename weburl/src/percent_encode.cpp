/*
 * Turns bytes into "%XX" text and back, with encoding driven by the 256-entry tables from the
 * header. The encode_set overloads find their table through table_of, while decoding looks only at
 * the hex digits. The encoders append, so whatever the caller's string already holds stays in
 * place.
 */
#include "percent_encode.h"

namespace weburl::detail {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

const byte_table& table_of(encode_set set) noexcept {
  switch (set) {
    case encode_set::c0_control: return kC0ControlSet;
    case encode_set::fragment: return kFragmentSet;
    case encode_set::query: return kQuerySet;
    case encode_set::special_query: return kSpecialQuerySet;
    case encode_set::path: return kPathSet;
    case encode_set::userinfo: return kUserinfoSet;
    case encode_set::component: return kComponentSet;
  }
  // Reached only when `set` holds a value outside the enumerators.
  return kC0ControlSet;
}

bool in_encode_set(unsigned char byte, encode_set set) noexcept { return table_of(set)[byte] != 0; }

void append_percent_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
  out.append(encoded, 3);
}

void append_percent_encoded(std::string& out, std::string_view bytes, const byte_table& set) {
  std::size_t run = 0;  // start of the pending run of bytes kept as they are
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!set[b]) continue;
    out.append(bytes.substr(run, i - run));
    append_percent_byte(out, b);
    run = i + 1;
  }
  // Copies the tail after the last encoded byte. For "a b" with space in the set, run is 2 here
  // and "b" follows "a%20". run may equal the size, which substr accepts.
  out.append(bytes.substr(run));
}

void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set) {
  append_percent_encoded(out, bytes, table_of(set));
}

void append_percent_encoded(std::string& out, char byte, encode_set set) {
  const auto b = static_cast<unsigned char>(byte);
  if (table_of(set)[b]) {
    append_percent_byte(out, b);
  } else {
    out.push_back(byte);
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie within the input, so a trailing "%4" is copied as it is. Decoded bytes
    // are not scanned again: "%2541" gives "%41".
    if (input[i] == '%' && i + 2 < input.size() && is_hex_digit(input[i + 1]) &&
        is_hex_digit(input[i + 2])) {
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(input[i]);
    }
  }
  return out;
}

}  // namespace weburl::detail
