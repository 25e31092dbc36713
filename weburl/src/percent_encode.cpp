#include "percent_encode.h"

#include <array>

namespace weburl::detail {

namespace {

using table = std::array<bool, 256>;

constexpr table make_c0_control() {
  table t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  for (int b = 0x7F; b < 256; ++b) t[b] = true;
  return t;
}

constexpr table add(table t, std::string_view chars) {
  for (const char c : chars) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr table kC0Control = make_c0_control();
constexpr table kFragment = add(kC0Control, " \"<>`");
constexpr table kQuery = add(kC0Control, " \"#<>");
constexpr table kSpecialQuery = add(kQuery, "'");
constexpr table kPath = add(kQuery, "?^`{}");
constexpr table kUserinfo = add(kPath, "/:;=@[\\]|");
constexpr table kComponent = add(kUserinfo, "$%&+,");

constexpr const table& table_of(encode_set set) noexcept {
  switch (set) {
    case encode_set::c0_control: return kC0Control;
    case encode_set::fragment: return kFragment;
    case encode_set::query: return kQuery;
    case encode_set::special_query: return kSpecialQuery;
    case encode_set::path: return kPath;
    case encode_set::userinfo: return kUserinfo;
    case encode_set::component: return kComponent;
  }
  return kC0Control;
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char byte, encode_set set) noexcept { return table_of(set)[byte]; }

void append_percent_encoded(std::string& out, char byte, encode_set set) {
  const auto b = static_cast<unsigned char>(byte);
  if (!table_of(set)[b]) {
    out.push_back(byte);
    return;
  }
  out.push_back('%');
  out.push_back(kHexUpper[b >> 4]);
  out.push_back(kHexUpper[b & 0xF]);
}

void append_percent_encoded(std::string& out, std::string_view bytes, encode_set set) {
  const table& t = table_of(set);
  std::size_t run = 0;  // start of the pending run of bytes kept as they are
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!t[b]) continue;
    out.append(bytes.substr(run, i - run));
    out.push_back('%');
    out.push_back(kHexUpper[b >> 4]);
    out.push_back(kHexUpper[b & 0xF]);
    run = i + 1;
  }
  out.append(bytes.substr(run));
}

bool is_hex_digit(char c) noexcept { return hex_value(c) >= 0; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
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
