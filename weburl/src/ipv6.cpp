/*
 * Converts between the text of an IPv6 host and eight 16-bit pieces, first piece leftmost. Parsing
 * makes one pass with a cursor, storing pieces from the left and noting where "::" stood, then
 * shifts the pieces after it to the right end. Serializing first picks the zero run to shorten,
 * then writes the text in one go. The two functions share no state beyond the array type.
 */
#include "ipv6.h"

#include <cstddef>
#include <utility>

#include "percent_encode.h"

namespace weburl::detail {

std::optional<ipv6_address> parse_ipv6(std::string_view input) noexcept {
  constexpr int kEof = -1;
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t pointer = 0;
  // Reading past the end gives kEof, so look-ahead needs no bounds check; bytes are widened
  // unsigned, so none can equal -1.
  auto at = [&](std::ptrdiff_t p) -> int {
    return p < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
  };
  auto is_digit = [](int c) { return c >= '0' && c <= '9'; };

  ipv6_address address{};
  int piece_index = 0;
  int compress = -1;

  // 5. A leading "::".
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    // "::" takes up one piece, left zero, so at most seven others can be written beside it.
    ++piece_index;
    compress = piece_index;
  }

  // 6. Pieces.
  while (at(pointer) != kEof) {
    // Also keeps the writes below inside the array.
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress != -1) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    int value = 0;
    int length = 0;
    while (length < 4 && at(pointer) != kEof && is_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 0x10 + hex_value(static_cast<char>(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // 6.5 A dotted IPv4 part fills the last two pieces.
      if (length == 0) return std::nullopt;
      // These digits were read as hex; go back and read them again as decimal.
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(pointer))) return std::nullopt;
        while (is_digit(at(pointer))) {
          const int number = at(pointer) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;  // no leading zeros
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          // Checked after each digit, so a long run of digits cannot overflow the int.
          if (ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two numbers share a piece: 192.168 gives 0xC0 * 0x100 + 0xA8 = 0xC0A8.
        address[static_cast<std::size_t>(piece_index)] =
            static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece_index)] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single ":" at the end fails, but "1::" passes: its second ":" is still unread here and
      // the next round takes it as the compression.
      if (at(pointer) == kEof) return std::nullopt;
    } else if (at(pointer) != kEof) {
      return std::nullopt;
    }
    address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }

  // 7. Move the pieces after "::" to the end.
  if (compress != -1) {
    // For "1::2:3", compress is 2 and piece_index 4, so two swaps move pieces 3 and 2 to 7 and 6,
    // leaving zeros between.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6_host(const ipv6_address& address) {
  // 2. The first longest run of two or more zero pieces is compressed.
  int compress = -1;
  // Starting at 1 leaves a lone zero piece written as "0"; the strict comparison below keeps the
  // first of equally long runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  // At most "[" + eight pieces of four digits and seven ":" + "]": written to
  // a buffer first, so that the host takes one allocation at most.
  char out[41];
  std::size_t size = 0;
  out[size++] = '[';
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    const std::uint16_t piece = address[static_cast<std::size_t>(i)];
    if (ignore0 && piece == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // Any earlier piece has already written its own ":", so only a run at the very start needs
      // both.
      if (i == 0) out[size++] = ':';
      out[size++] = ':';
      ignore0 = true;
      continue;
    }
    // Lower-case hex without leading zeros.
    const int digits = piece >= 0x1000 ? 4 : piece >= 0x100 ? 3 : piece >= 0x10 ? 2 : 1;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out[size++] = kHex[(piece >> shift) & 0xF];
    if (i != 7) out[size++] = ':';
  }
  out[size++] = ']';
  return std::string(out, size);
}

}  // namespace weburl::detail
