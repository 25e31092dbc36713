// The web-platform-tests URL data, run unchanged from the shared folder, and
// our own extra cases in the same format.
#include <gtest/gtest.h>

#include <cstdio>

#include "url_cases.h"

namespace {

using weburl_test::case_result;

constexpr double kRequiredPercent = 99.0;

void report(const char* name, const case_result& result) {
  std::printf("%s: %zu of %zu entries exact (%.2f%%)\n", name, result.passed(), result.checked,
              result.percent());
  for (const auto& line : result.differences) std::printf("  differs: %s\n", line.c_str());
}

TEST(Conformance, UrlTestData) {
  const auto dir = weburl_test::conformance_dir();
  if (!dir) GTEST_SKIP() << "no shared conformance data beside the project folder";
  const auto result = weburl_test::run_url_cases(weburl_test::read_json(*dir / "urltestdata.json"));
  report("urltestdata.json", result);
  EXPECT_GT(result.checked, 0u);
  EXPECT_GE(result.percent(), kRequiredPercent);
}

TEST(Conformance, ToAscii) {
  const auto dir = weburl_test::conformance_dir();
  if (!dir) GTEST_SKIP() << "no shared conformance data beside the project folder";
  const auto result = weburl_test::run_toascii_cases(weburl_test::read_json(*dir / "toascii.json"));
  report("toascii.json", result);
  EXPECT_GT(result.checked, 0u);
  EXPECT_GE(result.percent(), kRequiredPercent);
}

// Our own cases are exact, every one.
TEST(Conformance, ExtraCases) {
  const auto file = weburl_test::source_dir() / "tests" / "weburl" / "extra_cases.json";
  const auto result = weburl_test::run_url_cases(weburl_test::read_json(file));
  report("extra_cases.json", result);
  EXPECT_GT(result.checked, 0u);
  EXPECT_TRUE(result.differences.empty());
}

}  // namespace
