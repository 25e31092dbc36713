// The two-letter language that the main window's pages get as __VK_BOOT_LANG.
#pragma once

#include <string>

#include "shell/locale_vars.h"

namespace velko {

// From LC_ALL, LC_MESSAGES and LANG in that order: the lower-cased part
// before the first "_", ".", "-" or "@" of the first variable where that part
// is exactly two bytes; empty when none qualifies. LANGUAGE is not read.
[[nodiscard]] std::string boot_language(const LocaleVars& vars);
[[nodiscard]] std::string boot_language();

}  // namespace velko
