#include "shared_signin/locale.h"

#include <array>
#include <string>

#include "shared_signin/unicode_text.h"

namespace signin {

bool is_persian_locale(std::string_view text) noexcept {
  const std::string_view trimmed = text::trim_white_space(text);
  const std::string_view code = trimmed.substr(0, trimmed.find_first_of("-.@_"));
  if (code.empty() || code.size() > 3) return false;
  char lower[3];
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view folded(lower, code.size());
  static constexpr std::array<std::string_view, 5> persian = {"fa", "fas", "per", "pes", "prs"};
  for (const auto candidate : persian)
    if (folded == candidate) return true;
  return false;
}

}  // namespace signin
