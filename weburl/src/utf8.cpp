#include "utf8.h"

#include <cstddef>

namespace weburl::detail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i`, or the number of bytes
// that form its maximal invalid subpart (at least 1) with `valid` false.
std::size_t next_sequence(std::string_view s, std::size_t i, bool& valid) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  if (b0 < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    valid = false;
    return 1;
  }
  std::size_t seen = 0;
  while (seen < needed) {
    const std::size_t at = i + 1 + seen;
    if (at >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < lower || b > upper) break;
    lower = 0x80;
    upper = 0xBF;
    ++seen;
  }
  if (seen == needed) return needed + 1;
  // The offending byte is not consumed: it starts the next sequence.
  valid = false;
  return seen + 1;
}

}  // namespace

bool is_ascii(std::string_view bytes) noexcept {
  for (const char ch : bytes) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  std::size_t copied = 0;  // bytes[0, copied) are already in `out`
  std::size_t i = 0;
  bool repaired = false;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = true;
    const std::size_t n = next_sequence(bytes, i, valid);
    if (!valid) {
      if (!repaired) {
        out.reserve(bytes.size() + 16);
        repaired = true;
      }
      out.append(bytes.substr(copied, i - copied));
      out.append(kReplacement);
      copied = i + n;
    }
    i += n;
  }
  if (!repaired) return std::string(bytes);
  out.append(bytes.substr(copied));
  return out;
}

}  // namespace weburl::detail
