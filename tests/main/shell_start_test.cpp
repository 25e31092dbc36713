// Start-up decisions: the start address, the first page, the maintenance
// options and the WebKit switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "shell/signin_hooks.h"
#include "shell/start_address.h"
#include "shell/startup.h"
#include "velko/build_settings.h"
#include "velko/panel.h"

namespace velko {
namespace {

// A std::string, so that literals can be joined to it with +; the addresses built from it follow
// the host of the build.
const std::string kHost(kAppHost);

// args is the whole command line, with the program's name at index 0. The name becomes part of the
// googletest test name, so it must be unique and hold only letters, digits and underscores.
struct StartCase {
  const char* name;
  std::vector<std::string> args;
  bool accepted;  // the first argument replaces the panel address
};

class StartUrlTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartUrlTest, ChoosesTheStartAddress) {
  const auto& c = GetParam();
  // at(1) is evaluated only for accepted rows, so the row without an argument never reaches it. An
  // accepted address must come back byte for byte.
  const std::string expected = c.accepted ? c.args.at(1) : panel_url();
  EXPECT_EQ(choose_start_url(c.args), expected) << c.name;
}

// An address is taken when it is https and its host equals the build's host; port, user info, path
// and query are free. The row in capitals spells out one host, so its outcome depends on the
// build. In the last row "x" is refused and the valid address after it is not tried.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StartUrlTest,
    testing::Values(
        StartCase{"no_argument", {"velko-computers"}, false},
        StartCase{"other_path", {"p", "https://" + kHost + "/shop?x=1#top"}, true},
        StartCase{"own_port", {"p", "https://" + kHost + ":8443/a"}, true},
        StartCase{"user_info", {"p", "https://u:pw@" + kHost + "/"}, true},
        StartCase{"capitals_kept", {"p", "HTTPS://APP.VELKO.IR/App"}, kHost == "app.velko.ir"},
        StartCase{"http", {"p", "http://" + kHost + "/"}, false},
        StartCase{"other_host", {"p", "https://evil.example/"}, false},
        StartCase{"subdomain", {"p", "https://x." + kHost + "/"}, false},
        StartCase{"bare_path", {"p", "/app/computers"}, false},
        StartCase{"not_a_url", {"p", "https://"}, false},
        StartCase{"option_with_value", {"p", "--velko-signout=1"}, false},
        StartCase{"not_utf8", {"p", "https://" + kHost + "/\xff"}, false},
        StartCase{"second_argument_ignored", {"p", "x", "https://" + kHost + "/"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstPage, HttpAddressesAreExternal) {
  auto page = first_page("https://" + kHost + "/api/sso/session?x=1");
  // ASSERT ends the test here, because the next lines dereference the result and need it to hold a
  // page.
  ASSERT_TRUE(page.has_value());
  ASSERT_TRUE(std::holds_alternative<fw::ExternalUrl>(*page));
  EXPECT_EQ(std::get<fw::ExternalUrl>(*page).url, "https://" + kHost + "/api/sso/session?x=1");
}

TEST(FirstPage, OtherAddressesOpenTheBuiltInPage) {
  for (const char* address : {"HTTPS://APP.VELKO.IR/", "", "htt", "file:///etc/passwd"}) {
    auto page = first_page(address);
    ASSERT_TRUE(page.has_value()) << address;
    ASSERT_TRUE(std::holds_alternative<fw::AppUrl>(*page)) << address;
    EXPECT_EQ(std::get<fw::AppUrl>(*page).path, "index.html");
  }
}

TEST(FirstPage, UnparsableHttpAddressIsAnError) {
  EXPECT_FALSE(first_page("http://[::1").has_value());
  // "httpx" passes the prefix test and is therefore parsed as an address, which fails; it does not
  // fall back to the built-in page.
  EXPECT_FALSE(first_page("httpx").has_value());
}

TEST(FirstPageDeathTest, StartWebviewUrlStopsOnAnUnparsableAddress) {
  // The statement runs in a child process, which must die with a message on stderr that starts
  // with this text.
  EXPECT_DEATH((void)start_webview_url("http://[::1"), "^invalid start address: ");
}

// The sign-in state option wins over sign-out in either order, so the scan cannot stop at the
// first sign-out it meets. Element 0 is examined like the others, and an address in front of an
// option does not hide it.
TEST(MaintenanceOptions, WholeArgumentsOnly) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(scan_maintenance_option(Args{"p"}), std::nullopt);
  EXPECT_EQ(scan_maintenance_option(Args{"p", "--velko-signout"}), MaintenanceMode::signout);
  EXPECT_EQ(scan_maintenance_option(Args{"p", "--velko-signout", "--velko-signin-state"}),
            MaintenanceMode::signin_state);
  EXPECT_EQ(scan_maintenance_option(Args{"p", "--velko-signin-state", "--velko-signout"}),
            MaintenanceMode::signin_state);
  EXPECT_EQ(scan_maintenance_option(Args{"--velko-signout"}), MaintenanceMode::signout);
  EXPECT_EQ(scan_maintenance_option(Args{"p", "https://" + kHost + "/", "--velko-signout"}),
            MaintenanceMode::signout);
  for (const char* near : {"--velko-signout=1", "--VELKO-SIGNOUT", "-velko-signout",
                           "--velko-signin-state ", "--velko-signin"}) {
    EXPECT_EQ(scan_maintenance_option(Args{"p", near}), std::nullopt) << near;
  }
}

TEST(WebkitSwitches, SetOnlyWhenAbsent) {
  unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  // An empty value still counts as set, so the call must leave it alone.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "", 1);
  set_webkit_switches();
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "");
  // The first call left "1" here; a "0" chosen by the user has to survive the second call.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  set_webkit_switches();
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
}

// Blanks around the value are dropped, Unicode ones included, and only an exact "0" then switches
// sharing off. "00", "false" and a value that is not UTF-8 leave it on.
TEST(SharedSigninSwitch, OffOnlyForATrimmedZero) {
  struct Case {
    const char* value;  // nullptr: unset
    bool enabled;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"0", false},
                        Case{" 0\t", false}, Case{"\u30000\u3000", false}, Case{"00", true},
                        Case{"false", true}, Case{"off", true}, Case{"1", true},
                        Case{"0\xff", true}}) {
    if (c.value) {
      setenv("VELKO_SHARED_SIGNIN", c.value, 1);
    } else {
      unsetenv("VELKO_SHARED_SIGNIN");
    }
    EXPECT_EQ(shared_signin_enabled(), c.enabled) << (c.value ? c.value : "(unset)");
  }
  // Tests that run later in this process find the variable unset again.
  unsetenv("VELKO_SHARED_SIGNIN");
}

}  // namespace
}  // namespace velko
