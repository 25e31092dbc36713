// The language test behind the window title.
#pragma once

#include <string_view>

namespace signin {

// True when the language code of `text` (a locale value such as "fa_IR.UTF-8"
// or one LANGUAGE entry) is Persian: after trimming Unicode white space, the
// part before the first '-', '.', '@' or '_', with ASCII letters lower-cased,
// is exactly "fa", "fas", "per", "pes" or "prs". Never fails.
[[nodiscard]] bool is_persian_locale(std::string_view text) noexcept;

}  // namespace signin
