// The main window's title, Persian or English after the user's language.
#pragma once

#include <string>
#include <string_view>

#include "shell/locale_vars.h"

namespace velko {

// "رایانه و لپ‌تاپ": the zero-width non-joiner inside the last word belongs to it.
inline constexpr std::string_view kPersianTitle =
    "\u0631\u0627\u06CC\u0627\u0646\u0647 \u0648 \u0644\u067E\u200C\u062A\u0627\u067E";
inline constexpr std::string_view kEnglishTitle = "Laptops & PCs";

[[nodiscard]] std::string window_title(const LocaleVars& vars);
// Reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG from the environment.
[[nodiscard]] std::string window_title();

}  // namespace velko
