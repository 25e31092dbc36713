// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH, numbers without leading
// zeros, then an optional "-" pre-release and "+" build metadata made of
// dot-separated identifiers of [0-9A-Za-z-].
#include "semver.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace velko {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint64_t> number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated, no empty identifier; numeric pre-release identifiers
// may not have leading zeros.
bool valid_identifiers(std::string_view text, bool pre_release) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (const char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    if (pre_release && is_digits(part) && part.size() > 1 && part.front() == '0') return false;
    start = dot + 1;
  }
  return true;
}

}  // namespace

std::expected<fw::SemVer, SemVerError> parse_semver(std::string_view text) {
  const auto fail = std::unexpected(SemVerError::malformed);
  fw::SemVer version;
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1), false)) return fail;
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    if (!valid_identifiers(text.substr(dash + 1), true)) return fail;
    version.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  const std::size_t first = text.find('.');
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return fail;
  const auto major = number(text.substr(0, first));
  const auto minor = number(text.substr(first + 1, second - first - 1));
  const auto patch = number(text.substr(second + 1));
  if (!major || !minor || !patch) return fail;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace velko
