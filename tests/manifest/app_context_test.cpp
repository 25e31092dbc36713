// The compiled-in application context: identity, package details, window
// icon, built-in content and page scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <velko/app_context.h>

#include "semver.h"

namespace {

// Gives an empty string when the variable is unset or the file cannot be opened, so a comparison
// with real content fails instead of crashing. Binary mode keeps the bytes unchanged for an exact
// comparison.
std::string source_file(const std::string& relative) {
  const char* source = std::getenv("VELKO_SOURCE_DIR");
  if (!source) return {};
  std::ifstream in(std::string(source) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Built once and kept for the whole run, because the tests take references and spans into it.
const fw::AppContext& context() {
  static const fw::AppContext built = velko::build_app_context(velko::BuiltinAssets{});
  return built;
}

TEST(AppContext, Settings) {
  const auto& s = context().settings;
  EXPECT_EQ(s.product_name, "Velko-computers");
  EXPECT_EQ(s.app_version, "1.0.0");
  EXPECT_EQ(s.app_identifier, "io.velko.desktop.computers");
  // The directory is kept as the relative text of the settings; the page itself comes from the
  // built-in assets.
  EXPECT_EQ(s.frontend_dir, "../dist-stub");
  // The order of the icon names is compared as well as the names.
  EXPECT_EQ(s.package_icons, (std::vector<std::string>{"32x32.png", "128x128.png",
                                                       "128x128@2x.png", "icon.png", "icon.ico"}));
  EXPECT_TRUE(s.page_api);
  EXPECT_FALSE(s.freeze_prototype);
  EXPECT_FALSE(s.toolkit_app_id);
}

TEST(AppContext, PackageDetails) {
  const auto& p = context().package;
  EXPECT_EQ(p.name, "Velko-computers");
  EXPECT_EQ(p.version.major, 1u);
  EXPECT_EQ(p.version.minor, 0u);
  EXPECT_EQ(p.version.patch, 0u);
  EXPECT_EQ(p.version.pre, "");
  EXPECT_EQ(p.version.build, "");
  EXPECT_EQ(p.authors, "Velko");
  EXPECT_EQ(p.description, "Velko desktop standalone \xe2\x80\x94 computers");
  // The size counts bytes, not characters: the dash takes three bytes in UTF-8, so 36 characters
  // make 38.
  EXPECT_EQ(p.description.size(), 38u);
  EXPECT_EQ(p.package_name, "velko_computers");
}

TEST(AppContext, PageScriptsAreTheFrameworkApiOnly) {
  ASSERT_EQ(context().page_scripts.size(), 1u);
  // Compares addresses, not text: the context must refer to the framework's own script instead of
  // holding a copy. The size check rules out a view of only part of it.
  EXPECT_EQ(context().page_scripts[0].data(), fw::page_api_script().data());
  EXPECT_EQ(context().page_scripts[0].size(), fw::page_api_script().size());
}

// Checks only that the tables reached the context whole. The 11 manifests are the application's,
// "core" and nine core plugins.
TEST(AppContext, AccessDataIsTheCompiledTables) {
  EXPECT_EQ(context().access.allowed().size(), 112u);
  EXPECT_EQ(context().access.manifests().size(), 11u);
  EXPECT_TRUE(context().access.has_app_manifest());
}

// The icon is constant data the context refers to: rounded transparent
// corners, a blue background darker at the bottom, a light frame inside.
TEST(WindowIcon, ShapeAndColours) {
  const fw::Icon& icon = context().window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 by 32 pixels at four bytes each.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba.data(), velko::window_icon().rgba.data());
  // Rows are stored from the top, each pixel as red, green, blue and alpha. Pixel (16, 1) starts
  // at byte (1 * 32 + 16) * 4 = 192. Both coordinates must stay below 32, or subspan would reach
  // outside the data.
  const auto pixel = [&](int x, int y) { return icon.rgba.subspan((y * 32 + x) * 4, 4); };
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  }
  const auto top = pixel(16, 1);
  const auto bottom = pixel(16, 30);
  EXPECT_EQ(top[3], 255);
  EXPECT_GT(top[2], top[0]);  // blue
  EXPECT_GT(top[2], bottom[2]);  // mid blue above dark navy
  const auto frame = pixel(16, 7);
  EXPECT_GT(frame[0], 200);  // white to light grey
  EXPECT_GT(frame[1], 200);
  const auto screen = pixel(16, 10);
  EXPECT_LT(screen[0], 60);  // dark navy
  EXPECT_GT(screen[2], screen[1]);
  const auto hill = pixel(12, 17);
  EXPECT_GT(hill[1], hill[0]);  // light green
  EXPECT_GT(hill[1], hill[2]);
  EXPECT_GT(hill[1], 150);
  const auto stand = pixel(16, 22);
  EXPECT_GT(stand[2], stand[1]);  // light blue
  EXPECT_GT(stand[1], 150);
  // Anti-aliased: the rounded corners fade out through partly covered pixels.
  bool partly_covered = false;
  // Looks along the left part of the top row for an alpha strictly between 0 and 255. A hard-edged
  // corner would have only the two extremes.
  for (int x = 0; x < 8; ++x) partly_covered |= pixel(x, 0)[3] > 0 && pixel(x, 0)[3] < 255;
  EXPECT_TRUE(partly_covered);
}

TEST(BuiltinAssets, OnePageByExactPath) {
  const velko::BuiltinAssets assets;
  const auto page = assets.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 472u);
  EXPECT_EQ(*page, source_file("dist-stub/index.html"));
  // Lookup does no clean-up of the path: no added slash, no index page for "/", no folding of case
  // and no removal of a query. A caller has to bring the path into the exact stored form first.
  for (const char* path : {"index.html", "/", "", "/index.htm", "/INDEX.html", "/index.html/",
                           "//index.html", "/index.html?x", "/dist-stub/index.html"}) {
    EXPECT_FALSE(assets.get(path)) << path;
  }
  const auto entries = assets.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/index.html");
  EXPECT_GT(entries[0].second.size(), 0u);
  // The entry holds fewer bytes than the page, so entries() exposes the stored form and only get()
  // gives the 472 bytes to serve.
  EXPECT_LT(entries[0].second.size(), 472u);
  EXPECT_TRUE(assets.csp_hashes("/index.html").empty());
  // An unknown path gives the same empty list as the known page, so an empty answer does not tell
  // whether the path exists.
  EXPECT_TRUE(assets.csp_hashes("/other").empty());
}

TEST(BuiltinAssets, ContextServesThePage) {
  ASSERT_TRUE(context().assets);
  const auto page = context().assets->get("/index.html");
  ASSERT_TRUE(page);
  // The doctype, a comment of eight lines and the html element with an empty
  // body, each on its own line, with a final line break.
  std::vector<std::string> lines;
  std::istringstream in(*page);
  // getline drops the line breaks and yields no extra line after the last one, hence 10 lines; the
  // final break needs its own check below.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 10u) << *page;
  EXPECT_EQ(lines[0], "<!doctype html>");
  EXPECT_EQ(lines[1], "<!--");
  EXPECT_EQ(lines[8], "-->");
  // An earlier end mark would close the comment too soon and turn its remaining lines into visible
  // page text.
  for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(lines[i].find("-->"), std::string::npos) << i;
  EXPECT_TRUE(lines[9].starts_with("<html"));
  EXPECT_TRUE(lines[9].ends_with("><body></body></html>"));
  EXPECT_TRUE(page->ends_with("</html>\n"));
}

// Cases that must fail give only the text and false. The remaining members are then zero and null,
// and must not be compared.
struct SemVerCase {
  const char* text;
  bool ok;
  std::uint64_t major, minor, patch;
  const char* pre;
  const char* build;
};

class SemVerParse : public testing::TestWithParam<SemVerCase> {};

TEST_P(SemVerParse, Cases) {
  const auto& c = GetParam();
  const auto version = velko::parse_semver(c.text);
  ASSERT_EQ(version.has_value(), c.ok) << c.text;
  // Needed for the refused cases: there is no version to dereference, and their expected strings
  // are null pointers.
  if (!version) return;
  EXPECT_EQ(version->major, c.major);
  EXPECT_EQ(version->minor, c.minor);
  EXPECT_EQ(version->patch, c.patch);
  EXPECT_EQ(version->pre, c.pre);
  EXPECT_EQ(version->build, c.build);
}

// The build part starts at the plus sign, so the hyphens in "+sha-1-2" open no pre-release, and
// only the first hyphen of "-alpha-beta" separates. Refused are wrong counts of numbers, leading
// zeros (also in a numeric pre-release part), empty parts and non-digits. The last case has 20
// digits and exceeds the 64-bit maximum of 18446744073709551615, so it must be refused instead of
// wrapping round.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemVerParse,
    testing::Values(SemVerCase{"1.0.0", true, 1, 0, 0, "", ""},
                    SemVerCase{"10.20.30-rc.1+build.5", true, 10, 20, 30, "rc.1", "build.5"},
                    SemVerCase{"1.2.3-alpha-beta", true, 1, 2, 3, "alpha-beta", ""},
                    SemVerCase{"1.2.3+sha-1-2", true, 1, 2, 3, "", "sha-1-2"},
                    SemVerCase{"1.0", false}, SemVerCase{"1.0.0.0", false},
                    SemVerCase{"01.0.0", false}, SemVerCase{"1.0.0-", false},
                    SemVerCase{"1.0.0-01", false}, SemVerCase{"1.0.0+", false},
                    SemVerCase{"1.0.0-a..b", false}, SemVerCase{"1.0.x", false},
                    SemVerCase{"", false}, SemVerCase{"99999999999999999999.0.0", false}));

}  // namespace
