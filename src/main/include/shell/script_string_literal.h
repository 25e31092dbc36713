// Writes a text as a double-quoted page-script string literal.
#pragma once

#include <string>
#include <string_view>

namespace velko {

// Backslash, double quote, NUL, tab, line feed and carriage return get their
// short escapes; combining marks (Grapheme_Extend), invisible and unassigned
// characters (Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs but the plain space) get
// "\u{hex}"; everything else is written as itself. NUL before an ASCII digit
// is written "\u{0}" so that it cannot read as a legacy octal escape; a byte
// that is not part of well-formed UTF-8 is written as U+FFFD.
[[nodiscard]] std::string script_string_literal(std::string_view text);

}  // namespace velko
