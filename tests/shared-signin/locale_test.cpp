// The Persian-locale test behind the window title.
#include "shared_signin/locale.h"

#include <gtest/gtest.h>

namespace {

// Pins that is_persian_locale trims white space, cuts the text at the first separator such as "_",
// "-", "." or "@", and compares what is left, ignoring ASCII case, with the codes listed as true.
struct LocaleCase {
  const char* text;
  bool persian;
};

class PersianLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(PersianLocale, ByLanguageCode) {
  EXPECT_EQ(signin::is_persian_locale(GetParam().text), GetParam().persian) << GetParam().text;
}

// The whole code must match, so "fars" and "f" fail although they resemble "fas" and "fa". The EM
// SPACE row is split into two literals because "f" and "a" are hex digits and would be swallowed
// by the \x83 escape.
INSTANTIATE_TEST_SUITE_P(
    Codes, PersianLocale,
    testing::Values(LocaleCase{"fa", true}, LocaleCase{"fas", true}, LocaleCase{"per", true},
                    LocaleCase{"pes", true}, LocaleCase{"prs", true}, LocaleCase{"fa_IR.UTF-8", true},
                    LocaleCase{"fa-AF", true}, LocaleCase{"FA_ir", true}, LocaleCase{"Pes.utf8", true},
                    LocaleCase{"fa@latin", true}, LocaleCase{" \t fa_IR \n", true},
                    LocaleCase{"\xe2\x80\x83" "fa", true},  // EM SPACE is white space
                    LocaleCase{"en_US.UTF-8", false}, LocaleCase{"f", false}, LocaleCase{"fars", false},
                    LocaleCase{"", false}, LocaleCase{"   ", false}, LocaleCase{"_fa", false},
                    LocaleCase{"C", false}, LocaleCase{"fa\xc4\xb0", false},  // non-ASCII stays as it is
                    LocaleCase{"f a", false}));

}  // namespace
