#include "shell/base64_chunk.h"

#include <array>
#include <cstdint>

namespace velko {
namespace {

// Symbol values 0..63; the markers all have bit 7 set, so one OR of four
// entries tells whether all four are plain symbols.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kEnd = 0xFD;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  for (unsigned char c : {'\t', '\n', '\r', ' '}) table[c] = kSkip;
  table['='] = kEnd;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// Decodes into `out`, which has room for 3 bytes per 4 symbols and 2 more;
// the number of bytes written, or -1 for a bad chunk.
std::ptrdiff_t decode_into(std::string_view data, char* out) noexcept {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  char* const begin = out;
  std::size_t i = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  while (i < n) {
    // The common case: four plain symbols on a byte boundary.
    if (pending == 0) {
      while (i + 4 <= n) {
        const std::uint8_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]],
                           d = kTable[in[i + 3]];
        if ((a | b | c | d) & 0xC0) break;
        const std::uint32_t group = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) |
                                    (std::uint32_t{c} << 6) | d;
        out[0] = static_cast<char>(group >> 16);
        out[1] = static_cast<char>(group >> 8);
        out[2] = static_cast<char>(group);
        out += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    const std::uint8_t v = kTable[in[i++]];
    if (v < 64) {
      bits = (bits << 6) | v;
      pending += 6;
      if (pending >= 8) {
        pending -= 8;
        *out++ = static_cast<char>(bits >> pending);
        bits &= (1u << pending) - 1;
      }
    } else if (v == kSkip) {
      continue;
    } else if (v == kEnd) {
      break;
    } else {
      return -1;
    }
  }
  return out - begin;
}

}  // namespace

std::optional<std::string> decode_base64_chunk(std::string_view data) {
  std::string bytes;
  bool bad = false;
  // No zero fill: every byte kept is written by the decoder.
  bytes.resize_and_overwrite(data.size() / 4 * 3 + 3, [&](char* out, std::size_t) noexcept {
    const std::ptrdiff_t written = decode_into(data, out);
    bad = written < 0;
    return bad ? std::size_t{0} : static_cast<std::size_t>(written);
  });
  if (bad) return std::nullopt;
  return bytes;
}

}  // namespace velko
