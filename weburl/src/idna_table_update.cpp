#include "idna_table_update.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace weburl::detail {

namespace {

constexpr UChar32 kIgnored = -1;

struct change {
  UChar32 from;
  UChar32 to;  // kIgnored: the code point is dropped
};

// Code points whose IDNA status changed in Unicode 15.1 from "disallowed" (or
// "mapped to ss") to the mapping below.
constexpr std::array<change, 10> kChanges{{
    {0x04C0, 0x04CF},    // CYRILLIC LETTER PALOCHKA: now lower-cased
    {0x180E, kIgnored},  // MONGOLIAN VOWEL SEPARATOR: a format character since 6.3
    {0x1E9E, 0x00DF},    // LATIN CAPITAL LETTER SHARP S: now ß, not "ss"
    {0x2132, 0x214E},    // TURNED CAPITAL F
    {0x2183, 0x2184},    // ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x2F868, 0x36FC},   // CJK compatibility ideographs whose decomposition
    {0x2F874, 0x5F53},   // was corrected after Unicode 3.2
    {0x2F91F, 0x243AB},
    {0x2F95F, 0x7AEE},
    {0x2F9BF, 0x45D7},
}};

UChar32 updated(UChar32 c) noexcept {
  if (c >= 0x10A0 && c <= 0x10C5) return c - 0x10A0 + 0x2D00;  // Georgian capitals
  if (c >= 0x206A && c <= 0x206F) return kIgnored;             // deprecated format characters
  for (const auto& ch : kChanges) {
    if (ch.from == c) return ch.to;
  }
  return c;
}

bool icu_predates_update() noexcept {
  UVersionInfo version;
  u_getUnicodeVersion(version);
  return version[0] < 15 || (version[0] == 15 && version[1] < 1);
}

}  // namespace

std::string apply_idna_table_update(std::string_view domain) {
  static const bool needed = icu_predates_update();
  if (!needed) return std::string(domain);
  std::string out;
  out.reserve(domain.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(domain.data());
  const auto length = static_cast<std::int32_t>(domain.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    const UChar32 to = c < 0 ? c : updated(c);
    if (to == c) {
      out.append(domain.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else if (to != kIgnored) {
      std::array<std::uint8_t, U8_MAX_LENGTH> buf{};
      std::int32_t n = 0;
      U8_APPEND_UNSAFE(buf.data(), n, to);
      out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n));
    }
  }
  return out;
}

}  // namespace weburl::detail
