// The permission policy's decision, the own-page rule and the exact match of
// command names.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include <weburl/url.h>
#include <string>

#include "shell/app_command.h"
#include "shell/own_page.h"
#include "shell/permission_policy.h"
#include "velko/build_settings.h"

namespace velko {
namespace {

const std::string kHost(kAppHost);

TEST(AllowedHost, IsTheSerializedHostOfTheStartAddress) {
  // The port is not part of the result, so a page on another port of the same host can still
  // match.
  EXPECT_EQ(allowed_host_of("https://" + kHost + ":8443/app"), kHost);
  EXPECT_EQ(allowed_host_of("HTTPS://APP.Velko.IR/"), "app.velko.ir");
  EXPECT_EQ(allowed_host_of("https://[::1]:9/"), "[::1]");
  EXPECT_EQ(allowed_host_of("https://127.0.0.1/"), "127.0.0.1");
  // Two ways to have no host: this address does not parse, as https needs a host, while the mailto
  // one below parses but carries none.
  EXPECT_EQ(allowed_host_of("https://"), std::nullopt);
  EXPECT_EQ(allowed_host_of("http:x"), "x");  // special scheme: the rest is the host
  EXPECT_EQ(allowed_host_of("mailto:a@b"), std::nullopt);
}

// `name` also becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores. An empty `page` stands for a view without an address, an empty `allowed` for a
// start address that gave no host.
struct DeviceCase {
  const char* name;
  std::optional<std::string> page;
  std::optional<std::string> allowed;
  bool allow;
};

class DeviceRuleTest : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceRuleTest, Decides) {
  const auto& c = GetParam();
  std::optional<std::string_view> page;
  // The view borrows the string of the parameter, which outlives the test body. A missing address
  // stays nullopt and is not turned into an empty string.
  if (c.page) page = *c.page;
  EXPECT_EQ(may_use_devices(page, c.allowed), c.allow) << c.name;
}

// Allowed takes https and the very same host, whatever the port or the capitals typed. The last
// row would pass but for the missing allowed host, so it shows that nothing to compare with means
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Pages, DeviceRuleTest,
    testing::Values(
        DeviceCase{"panel", "https://app.velko.ir/app/computers", "app.velko.ir", true},
        DeviceCase{"own_port", "https://app.velko.ir:8443/x", "app.velko.ir", true},
        DeviceCase{"capitals", "https://APP.VELKO.IR/", "app.velko.ir", true},
        DeviceCase{"plain_http_refused", "http://app.velko.ir/", "app.velko.ir", false},
        DeviceCase{"other_host", "https://evil.example/", "app.velko.ir", false},
        DeviceCase{"subdomain", "https://x.app.velko.ir/", "app.velko.ir", false},
        DeviceCase{"about_blank", "about:blank", "app.velko.ir", false},
        DeviceCase{"no_address", std::nullopt, "app.velko.ir", false},
        DeviceCase{"unparsable", "https://", "app.velko.ir", false},
        DeviceCase{"no_allowed_host", "https://app.velko.ir/", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct OwnPageCase {
  const char* name;
  std::string label;
  std::string address;
  bool trusted;
};

class OwnPageTest : public testing::TestWithParam<OwnPageCase> {};

TEST_P(OwnPageTest, Decides) {
  const auto& c = GetParam();
  auto page = weburl::parse(c.address);
  // An address that does not parse stops at `page`, before the dereference; the "unparsable" row
  // is decided here without asking the rule.
  EXPECT_EQ(page && is_trusted_page(c.label, *page), c.trusted) << c.name;
}

// The label is compared as it stands, so "Main" and "main " are refused on an address that passes
// for "main". The built-in page is refused even in the main window.
INSTANTIATE_TEST_SUITE_P(
    Windows, OwnPageTest,
    testing::Values(
        OwnPageCase{"panel", "main", "https://" + kHost + "/app/computers?x#y", true},
        OwnPageCase{"own_port", "main", "https://" + kHost + ":444/", true},
        OwnPageCase{"private_window", "private-1", "https://" + kHost + "/", false},
        OwnPageCase{"label_case", "Main", "https://" + kHost + "/", false},
        OwnPageCase{"label_space", "main ", "https://" + kHost + "/", false},
        OwnPageCase{"http", "main", "http://" + kHost + "/", false},
        OwnPageCase{"subdomain", "main", "https://www." + kHost + "/", false},
        OwnPageCase{"own_content", "main", "app://localhost/index.html", false},
        OwnPageCase{"unparsable", "main", "not a url", false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a real web view whose two switches are off (the engine's defaults may
// have either on), both are on afterwards.
TEST(MediaSwitches, TurnOnWebRtcAndMediaStreams) {
  // Creating a widget needs an initialised GTK, hence the fatal assertion: without a display the
  // test ends here.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWidget* widget = webkit_web_view_new();
  // A new widget has only a floating reference. Sinking it makes the reference the test's own,
  // given back by the unref at the end.
  g_object_ref_sink(widget);
  auto* view = WEBKIT_WEB_VIEW(widget);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  enable_webrtc_media(view);
  EXPECT_TRUE(webkit_settings_get_enable_webrtc(settings));
  EXPECT_TRUE(webkit_settings_get_enable_media_stream(settings));
  // Comes after the checks, because `settings` is borrowed from the view and not held by a
  // reference of its own.
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

TEST(AppCommandNames, MatchWholeAndExact) {
  for (const char* name : {"velko_gate_open", "velko_gate_show", "velko_app_ready"}) {
    EXPECT_NE(find_app_command(name), nullptr) << name;
  }
  // Near misses of a real name: other case, a space at either end, a shortened and a lengthened
  // name, a trailing newline and the empty string.
  for (const char* near : {"VELKO_GATE_OPEN", "velko_gate_open ", " velko_gate_open",
                           "velko_gate", "velko_gate_opened", "velko_app_ready\n", "",
                           "qiro_devtools", "qiro_private_window", "qiro_set_options"}) {
    EXPECT_EQ(find_app_command(near), nullptr) << near;
  }
  // The length is given because a view made from the bare literal would stop at the zero byte and
  // equal the real name: 15 characters, the zero and the x make 17.
  EXPECT_EQ(find_app_command(std::string_view("velko_app_ready\0x", 17)), nullptr);
}

}  // namespace
}  // namespace velko
