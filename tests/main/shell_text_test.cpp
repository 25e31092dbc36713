// The window title, the boot language and the script string literal: the
// pure texts that the main window gets from the environment.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/boot_language.h"
#include "shell/main_window_script.h"
#include "shell/script_string_literal.h"
#include "shared_signin/unicode_text.h"
#include "shell/window_title.h"

namespace velko {
namespace {

using Var = std::optional<std::string>;
const Var unset = std::nullopt;

struct TitleCase {
  const char* name;
  LocaleVars vars;  // language, lc_all, lc_messages, lang
  bool persian;
};

class WindowTitleTest : public testing::TestWithParam<TitleCase> {};

// The first non-blank value of LC_ALL, LC_MESSAGES and LANG is the locale. Without one, or with C
// or POSIX, the title is English whatever LANGUAGE says. Otherwise the first non-blank entry of
// LANGUAGE decides, and the locale itself if there is none.
TEST_P(WindowTitleTest, PicksTheTitle) {
  const auto& c = GetParam();
  EXPECT_EQ(window_title(c.vars), c.persian ? kPersianTitle : kEnglishTitle) << c.name;
}

// For {": fa :en", LANG en_US} the locale is neither missing nor C, the blank entry is skipped and
// "fa" gives the Persian title. The codes fa, fas, per, pes and prs count in any case, but must
// end at a separator or at the end of the value: "faIR" and "far" do not match. C and POSIX are
// matched by case, so "c" is an ordinary locale.
INSTANTIATE_TEST_SUITE_P(
    Locales, WindowTitleTest,
    testing::Values(
        TitleCase{"lang_fa", {unset, unset, unset, "fa_IR.UTF-8"}, true},
        TitleCase{"lang_en", {unset, unset, unset, "en_US.UTF-8"}, false},
        TitleCase{"c_locale_beats_language", {"fa", "C", unset, unset}, false},
        TitleCase{"c_dot_locale_beats_language", {"fa:en", unset, unset, "C.UTF-8"}, false},
        TitleCase{"posix", {"fa", "POSIX", unset, unset}, false},
        TitleCase{"language_first_entry_fa", {"fa:en", unset, unset, "en_US.UTF-8"}, true},
        TitleCase{"language_first_entry_en", {"en:fa", unset, unset, "fa_IR.UTF-8"}, false},
        TitleCase{"language_alone_is_not_enough", {"fa", unset, unset, unset}, false},
        TitleCase{"language_alone_blank_locale", {"fa", " ", "\t", ""}, false},
        TitleCase{"blank_lc_all_skipped", {unset, "  ", "fa_AF", unset}, true},
        TitleCase{"language_only_colons", {" : :: ", unset, unset, "fa_IR"}, true},
        TitleCase{"language_blank_entry_skipped", {": fa :en", unset, unset, "en_US"}, true},
        TitleCase{"upper_case", {unset, unset, unset, "FA_IR"}, true},
        TitleCase{"hyphen", {unset, unset, unset, "fa-IR"}, true},
        TitleCase{"at_sign", {unset, unset, unset, "fa@latin"}, true},
        TitleCase{"fas", {unset, unset, unset, "fas"}, true},
        TitleCase{"per", {unset, unset, unset, "per"}, true},
        TitleCase{"pes", {unset, unset, unset, "pes_IR"}, true},
        TitleCase{"prs", {unset, unset, unset, "prs_AF"}, true},
        TitleCase{"no_separator", {unset, unset, unset, "faIR"}, false},
        TitleCase{"far", {unset, unset, unset, "far"}, false},
        TitleCase{"trimmed_value", {unset, unset, unset, " fa_IR\t"}, true},
        // U+3000 and U+00A0 are Unicode White_Space too.
        TitleCase{"unicode_blanks", {unset, unset, unset, "\u3000fa_IR\u00A0"}, true},
        TitleCase{"lower_c_is_no_c_locale", {"fa", "c", unset, unset}, true},
        TitleCase{"lower_posix_is_no_c_locale", {"fa", "posix", unset, unset}, true},
        TitleCase{"nothing_set", {unset, unset, unset, unset}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowTitle, TitlesAreTheExactTexts) {
  // Twelve letters of two bytes, two spaces and a three-byte zero-width non-joiner make 29. The
  // size shows the loss of that joiner, which is invisible in an editor.
  EXPECT_EQ(kPersianTitle.size(), 29u);
  EXPECT_EQ(kPersianTitle, "رایانه و لپ‌تاپ");
  EXPECT_EQ(kEnglishTitle, "Laptops & PCs");
}

TEST(WindowTitle, LangThatIsNotUtf8CountsAsAbsent) {
  // The byte 0xFF never occurs in UTF-8. The other three variables are cleared so that LANG is the
  // only candidate.
  setenv("LANG", "fa_IR.\xff", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANGUAGE");
  auto vars = LocaleVars::from_environment();
  EXPECT_FALSE(vars.lang.has_value());
  EXPECT_EQ(window_title(), kEnglishTitle);
  // The environment is read again at each call, and the ill-formed LANG does not spoil a valid
  // LC_MESSAGES.
  setenv("LC_MESSAGES", "fa_IR.UTF-8", 1);
  EXPECT_EQ(window_title(), kPersianTitle);
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

struct LangCase {
  const char* name;
  LocaleVars vars;
  const char* expected;
};

class BootLanguageTest : public testing::TestWithParam<LangCase> {};

// The lead is the part before the first separator, in lower case; it is returned if it is exactly
// two bytes long, otherwise the result is empty.
TEST_P(BootLanguageTest, TakesTheTwoByteLead) {
  const auto& c = GetParam();
  EXPECT_EQ(boot_language(c.vars), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, BootLanguageTest,
    testing::Values(
        LangCase{"fa", {unset, unset, unset, "fa_IR.UTF-8"}, "fa"},
        LangCase{"c_does_not_count", {unset, "C", unset, "de_DE.UTF-8"}, "de"},
        LangCase{"posix_and_c_utf8", {unset, "POSIX", unset, "C.UTF-8"}, ""},
        LangCase{"upper_case", {unset, unset, unset, "EN-us"}, "en"},
        LangCase{"three_bytes", {unset, unset, unset, "fil_PH"}, ""},
        LangCase{"leading_at", {unset, unset, unset, "@euro"}, ""},
        LangCase{"empty", {unset, "", unset, "fa"}, "fa"},
        LangCase{"order_lc_all_first", {unset, "ru_RU", "de_DE", "fa_IR"}, "ru"},
        LangCase{"lc_messages_second", {unset, unset, "de_DE", "fa_IR"}, "de"},
        LangCase{"language_not_read", {"fa", unset, unset, unset}, ""},
        LangCase{"two_byte_letter", {unset, unset, unset, "\u00e9"}, "\u00e9"},
        LangCase{"full_lower_casing", {unset, unset, unset, "\u00c9.UTF-8"}, "\u00e9"},
        LangCase{"quote_and_letter", {unset, unset, unset, "\"a"}, "\"a"},
        LangCase{"no_trimming", {unset, unset, unset, " fa"}, ""},
        LangCase{"nothing", {unset, unset, unset, unset}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BootLanguage, SkipsAValueThatIsNotUtf8) {
  // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. The value is skipped as a whole,
  // and with LC_MESSAGES cleared the search reaches LANG.
  setenv("LC_ALL", "\xc3\x28", 1);  // an ill-formed two-byte sequence
  unsetenv("LC_MESSAGES");
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(boot_language(), "de");
  unsetenv("LC_ALL");
  unsetenv("LANG");
}

// Both texts are std::string because a row may hold a NUL, at which a const char* would end.
struct LiteralCase {
  const char* name;
  std::string text;
  std::string expected;
};

class ScriptStringLiteralTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(ScriptStringLiteralTest, Writes) {
  const auto& c = GetParam();
  EXPECT_EQ(script_string_literal(c.text), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptStringLiteralTest,
    testing::Values(
        LiteralCase{"empty", "", "\"\""},
        LiteralCase{"x_quote_lf", "x\"\n", "\"x\\\"\\n\""},
        LiteralCase{"backslash", "a\\b", "\"a\\\\b\""},
        LiteralCase{"tab_cr", "\t\r", "\"\\t\\r\""},
        LiteralCase{"nul", std::string("a\0b", 3), "\"a\\0b\""},
        LiteralCase{"nul_before_digit", std::string("\0" "1", 2), "\"\\u{0}1\""},
        LiteralCase{"single_quote_and_space", "it's ok", "\"it's ok\""},
        LiteralCase{"url", "https://app.velko.ir/app/computers?standalone=1&sv=1.0.0.16",
                    "\"https://app.velko.ir/app/computers?standalone=1&sv=1.0.0.16\""},
        LiteralCase{"persian_letters", "\u0641\u0627", "\"\u0641\u0627\""},
        LiteralCase{"combining_acute", "e\u0301", "\"e\\u{301}\""},
        LiteralCase{"zwnj_is_cf", "\u200C", "\"\\u{200c}\""},
        LiteralCase{"control_char", "\x01\x7f", "\"\\u{1}\\u{7f}\""},
        LiteralCase{"line_separator", "\u2028\u2029", "\"\\u{2028}\\u{2029}\""},
        LiteralCase{"no_break_space", "\u00A0", "\"\\u{a0}\""},
        LiteralCase{"private_use", "\uE000", "\"\\u{e000}\""},
        LiteralCase{"unassigned", "\U000E0080", "\"\\u{e0080}\""},
        LiteralCase{"astral_emoji", "\U0001F600", "\"\U0001F600\""},
        LiteralCase{"bad_utf8", "a\xffz", "\"a\uFFFDz\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The assignments come before the script, so it can read both globals as soon as it runs. The
// address passes through the string literal, which keeps its quote from ending the string early.
TEST(MainWindowScript, PrefixesTheTwoGlobals) {
  EXPECT_EQ(main_window_script("https://app.velko.ir/x?\"", "fa", "/*bridge*/\n"),
            "window.__VK_PANEL_URL=\"https://app.velko.ir/x?\\\"\";\n"
            "window.__VK_BOOT_LANG=\"fa\";\n"
            "/*bridge*/\n");
  // An empty language still defines the global, as an empty string.
  EXPECT_EQ(main_window_script("u", "", ""),
            "window.__VK_PANEL_URL=\"u\";\nwindow.__VK_BOOT_LANG=\"\";\n");
}

TEST(UnicodeText, TrimsWhiteSpaceOnly) {
  // Only the ends are trimmed, by whole characters: U+2003 and U+3000 go, the space between "a"
  // and "b" stays.
  EXPECT_EQ(signin::text::trim_white_space(" \t\n\u2003a b\u3000\r"), "a b");
  EXPECT_EQ(signin::text::trim_white_space("\u200Ba\u200B"), "\u200Ba\u200B");  // ZWSP is no White_Space
  EXPECT_EQ(signin::text::trim_white_space("  "), "");
}

}  // namespace
}  // namespace velko
