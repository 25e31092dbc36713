// The decoder of the update's base64 chunks, which a page sends, against its
// rules written out plainly one symbol at a time.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base64_chunk.h"

namespace {

// The value of a base64 symbol, 0 to 63, or -1 for other bytes: 'A' is 0, 'a' is 26, '0' is 52.
int symbol(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> plain_decode(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  for (const unsigned char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    // Padding ends the text; whatever follows is not looked at, valid or not.
    if (c == '=') break;
    const int value = symbol(c);
    if (value < 0) return std::nullopt;
    bits = ((bits << 6) | static_cast<unsigned>(value)) & 0xffffu;
    pending += 6;
    // At most 12 bits wait here, so the 16-bit mask loses none. "TWE=" gives "M" with 4 bits left,
    // then "a" with 2, which are dropped.
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xffu);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Compares refusals as well as decoded bytes.
  if (velko::decode_base64_chunk(text) != plain_decode(text)) std::abort();
  return 0;
}
