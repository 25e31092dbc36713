// The speech commands' pure rules: the rate argument, the language code, the
// 400-value cut and the speak arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "shell/tts_commands.h"

namespace velko {
namespace {

TEST(SpeechRate, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float rate;
    const char* arg;
  };
  for (const Case& c : {Case{1.0f, "0"}, Case{2.0f, "100"}, Case{0.5f, "-50"}, Case{1.25f, "25"},
                        Case{0.1f, "-90"}, Case{0.05f, "-90"}, Case{0.0f, "-90"}, Case{-5.0f, "-90"},
                        Case{3.0f, "100"}, Case{2.5f, "100"}, Case{1.006f, "1"}, Case{0.994f, "-1"},
                        Case{1.125f, "13"}, Case{0.875f, "-13"},
                        Case{1.999f, "100"}, Case{1.994f, "99"}, Case{0.126f, "-87"},
                        Case{inf, "100"}, Case{-inf, "-90"}, Case{1e30f, "100"}}) {
    EXPECT_EQ(speech_rate_arg(c.rate), c.arg) << "rate " << c.rate;
  }
  // NaN compares false with every number, so limits alone cannot settle it; it must give the
  // argument of the normal rate.
  EXPECT_EQ(speech_rate_arg(std::nanf("")), "0");
}

TEST(SpeechRate, JsonNumbersBecomeSinglePrecision) {
  EXPECT_EQ(speech_rate_value(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(speech_rate_value(-1e300), -std::numeric_limits<float>::infinity());
  // A result left in double precision would differ from 0.1f here.
  EXPECT_EQ(speech_rate_value(0.1), 0.1f);
  EXPECT_EQ(speech_rate_arg(speech_rate_value(1e300)), "100");
  EXPECT_EQ(speech_rate_arg(speech_rate_value(-1e300)), "-90");
}

// Whichever of '-' and '_' comes first ends the code, letter case is kept, and a leading separator
// leaves an empty code.
TEST(SpeechLanguage, CodeUpToTheFirstSeparator) {
  for (const auto& [lang, code] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"fa-IR", "fa"}, {"en_US.UTF-8", "en"}, {"de", "de"}, {"", ""}, {"-x", ""},
           {"_x", ""}, {"pt_BR-x", "pt"}, {"EN-us", "EN"}, {"zh-Hant-TW", "zh"}}) {
    EXPECT_EQ(speech_language_code(lang), code) << lang;
  }
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SpeechText, FirstFourHundredScalarValues) {
  EXPECT_EQ(speech_text(repeat("a", 1000)), repeat("a", 400));
  EXPECT_EQ(speech_text(repeat("a", 400)), repeat("a", 400));
  EXPECT_EQ(speech_text("short"), "short");
  EXPECT_EQ(speech_text(""), "");
  // Four-byte values (a surrogate pair in the page) count once each.
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(speech_text(repeat(emoji, 401)), repeat(emoji, 400));
  EXPECT_EQ(speech_text(repeat(emoji, 401)).size(), 1600u);
  // Persian letters are two bytes: 400 of them, then the cut.
  const std::string persian = "\xD8\xB3";  // U+0633
  // The input holds 401 values in 800 bytes: "x" is the 400th value and stays, "y" is dropped. A
  // cut by bytes would keep only 200 letters.
  EXPECT_EQ(speech_text(repeat(persian, 399) + "xy"), repeat(persian, 399) + "x");
}

TEST(SpeakArguments, RateLanguageAndEndOfOptions) {
  using Args = std::vector<std::string>;
  // The text begins with a dash, so it must follow "--" to be read as text and not as an option.
  EXPECT_EQ(speak_arguments("-x hi", std::nullopt, 1.0f), (Args{"-r", "0", "--", "-x hi"}));
  EXPECT_EQ(speak_arguments(" hi ", std::string("fa-IR"), 0.5f),
            (Args{"-r", "-50", "-l", "fa", "--", " hi "}));
  // An empty language still writes "-l" with an empty value; only nullopt leaves the pair out.
  EXPECT_EQ(speak_arguments("hi", std::string(""), 2.0f), (Args{"-r", "100", "-l", "", "--", "hi"}));
}

}  // namespace
}  // namespace velko
