// The web-platform-tests URL data, run unchanged from the shared folder, and
// our own extra cases in the same format. Every entry must be exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "url_cases.h"

namespace {

using weburl_test::case_result;

// Entries known to differ, by their difference line, with the reason beside
// each. Empty: the parser gives every entry exactly. An entry that starts to
// differ fails the test until it is mended or named here.
constexpr std::array<std::string_view, 0> kKnownDifferences{};

void report(const char* name, const case_result& result) {
  std::printf("%s: %zu of %zu entries exact (%.2f%%)\n", name, result.passed(), result.checked,
              result.percent());
}

void expect_no_new_differences(const case_result& result) {
  EXPECT_GT(result.checked, 0u);
  for (const auto& line : result.differences) {
    const bool known = std::ranges::find(kKnownDifferences, std::string_view(line)) !=
                       kKnownDifferences.end();
    EXPECT_TRUE(known) << "differs: " << line;
  }
}

// Under CI the data must be there: a missing folder would otherwise pass as
// a skipped test.
#define REQUIRE_CONFORMANCE_DIR(dir)                                         \
  do {                                                                       \
    if (dir) break;                                                          \
    if (const char* ci = std::getenv("CI"); ci != nullptr && *ci != '\0') FAIL() << "no shared conformance data beside the project folder"; \
    GTEST_SKIP() << "no shared conformance data beside the project folder";  \
  } while (false)

TEST(Conformance, UrlTestData) {
  const auto dir = weburl_test::conformance_dir();
  REQUIRE_CONFORMANCE_DIR(dir);
  const auto result = weburl_test::run_url_cases(weburl_test::read_json(*dir / "urltestdata.json"));
  report("urltestdata.json", result);
  expect_no_new_differences(result);
}

TEST(Conformance, ToAscii) {
  const auto dir = weburl_test::conformance_dir();
  REQUIRE_CONFORMANCE_DIR(dir);
  const auto result = weburl_test::run_toascii_cases(weburl_test::read_json(*dir / "toascii.json"));
  report("toascii.json", result);
  expect_no_new_differences(result);
}

// Our own cases are exact, every one.
TEST(Conformance, ExtraCases) {
  const auto file = weburl_test::source_dir() / "tests" / "weburl" / "extra_cases.json";
  const auto result = weburl_test::run_url_cases(weburl_test::read_json(file));
  report("extra_cases.json", result);
  EXPECT_GT(result.checked, 0u);
  for (const auto& line : result.differences) ADD_FAILURE() << "differs: " << line;
}

}  // namespace
