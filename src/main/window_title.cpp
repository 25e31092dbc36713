#include "shell/window_title.h"

#include <optional>

#include "shared_signin/locale.h"
#include "shared_signin/unicode_text.h"

namespace velko {
namespace {

// The first of LC_ALL, LC_MESSAGES, LANG that is not blank, trimmed.
std::optional<std::string_view> locale_value(const LocaleVars& vars) {
  for (const auto* var : {&vars.lc_all, &vars.lc_messages, &vars.lang}) {
    if (!*var) continue;
    auto trimmed = signin::text::trim_white_space(**var);
    if (!trimmed.empty()) return trimmed;
  }
  return std::nullopt;
}

bool is_c_locale(std::string_view value) {
  return value == "C" || value == "POSIX" || value.starts_with("C.");
}

// The first non-blank entry of LANGUAGE, trimmed; only that entry counts.
std::optional<std::string_view> first_language_entry(const std::optional<std::string>& language) {
  if (!language) return std::nullopt;
  auto rest = signin::text::trim_white_space(*language);
  while (!rest.empty()) {
    auto colon = rest.find(':');
    auto piece = signin::text::trim_white_space(rest.substr(0, colon));
    if (!piece.empty()) return piece;
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

std::string window_title(const LocaleVars& vars) {
  auto locale = locale_value(vars);
  if (!locale || is_c_locale(*locale)) return std::string(kEnglishTitle);
  auto candidate = first_language_entry(vars.language).value_or(*locale);
  return std::string(signin::is_persian_locale(candidate) ? kPersianTitle : kEnglishTitle);
}

std::string window_title() { return window_title(LocaleVars::from_environment()); }

}  // namespace velko
