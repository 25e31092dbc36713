// The per-call access check against the program's compiled-in tables, and
// the engine's own rules (denied table, exemptions) on small tables.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <velko/app_context.h>
#include <velko/build_settings.h>

namespace {

using fw::CallOrigin;

// The tables are built on the first call and shared by the tests that follow. matched() subtracts
// pointers into these rule vectors, so the check and the lookup there must go through this one
// instance; a fresh copy per call would break the subtraction.
const fw::AccessData& access() {
  static const fw::AccessData data = velko::build_access_data();
  return data;
}

std::string https(std::string_view host, std::string_view rest = "/") {
  return "https://" + std::string(host) + std::string(rest);
}

// Indices (0-based) of the matching rules; {} when refused.
std::vector<std::size_t> matched(std::string_view key, std::string_view window,
                                 const CallOrigin& origin) {
  // One label serves as both window and web view. The compiled-in rules hold no web-view patterns,
  // so only the window label counts here.
  const auto result = fw::check_command_access(access(), key, window, window, origin);
  if (!result) return {};
  // Read without an end() test: a refused key has already returned above, and with an application
  // manifest present an accepted key has its rules in this table.
  const auto& rules = access().allowed().find(key)->second;
  std::vector<std::size_t> out;
  // The result points into the rule vector itself, so the distance from its first element is the
  // rule's index. The order is kept as well, which means {1, 3} also expects the check to report
  // matches in table order.
  for (const fw::AccessRule* rule : *result) out.push_back(static_cast<std::size_t>(rule - rules.data()));
  return out;
}

// The rule indices follow the table's fixed layout: 0 is the program's own content, 1 the panel
// host, 2 the service host, 3 the wildcard over the product domain. The name becomes part of the
// test name, so it must be unique and hold only letters, digits and underscores.
struct OriginCase {
  std::string name;
  std::string address;
  std::vector<std::size_t> rules;  // empty: refused
};

class CheckByOrigin : public testing::TestWithParam<OriginCase> {};

// Every one of the 112 keys answers the same way for a given page.
TEST_P(CheckByOrigin, EveryKeyInTheMainWindow) {
  const auto& c = GetParam();
  // Without this count an empty table would let the loop below pass having checked nothing.
  ASSERT_EQ(access().allowed().size(), 112u);
  for (const auto& [key, rules] : access().allowed()) {
    EXPECT_EQ(matched(key, "main", CallOrigin::remote(c.address)), c.rules)
        << key << " from " << c.address;
  }
}

// The panel host gives {1, 3} because its own rule and the wildcard both match, while a deeper
// subdomain meets the wildcard alone. The bare product domain and the "evil" lookalike lack the
// dot the wildcard asks for. The patterns name no port, so 443 matches, written or implied, and
// 8443 does not. The last case shows that rule 0 goes by the kind of origin: the address of local
// content earns nothing when it arrives as a remote one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckByOrigin,
    testing::Values(
        OriginCase{"panel_host", https(velko::kAppHost, "/app/computers?standalone=1#x"), {1, 3}},
        OriginCase{"panel_origin_header", "https://" + std::string(velko::kAppHost), {1, 3}},
        OriginCase{"panel_host_port_443_written", https(std::string(velko::kAppHost) + ":443"), {1, 3}},
        OriginCase{"service_host", https(velko::kServiceHost), {2, 3}},
        OriginCase{"subdomain", https("x." + std::string(velko::kProductDomain)), {3}},
        OriginCase{"deep_subdomain", https("a.b.c.d." + std::string(velko::kProductDomain)), {3}},
        OriginCase{"bare_product_domain", https(velko::kProductDomain), {}},
        OriginCase{"panel_host_other_port", https(std::string(velko::kAppHost) + ":8443"), {}},
        OriginCase{"panel_host_http", "http://" + std::string(velko::kAppHost) + "/", {}},
        OriginCase{"panel_host_wss", "wss://" + std::string(velko::kAppHost) + "/", {}},
        OriginCase{"foreign_host", "https://example.org/", {}},
        OriginCase{"lookalike_suffix", https("evil" + std::string(velko::kProductDomain)), {}},
        OriginCase{"product_domain_as_prefix",
                   https(std::string(velko::kAppHost) + ".example.org"), {}},
        OriginCase{"sandboxed_frame", "null", {}},
        OriginCase{"no_address", "", {}},
        OriginCase{"own_content_address_as_remote", "app://localhost/index.html", {}}),
    [](const auto& info) { return info.param.name; });

TEST(Check, HostCaseIsFoldedByParsing) {
  std::string host(velko::kAppHost);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char may hold.
  for (char& c : host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(matched("tts_speak", "main", CallOrigin::remote(https(host))),
            (std::vector<std::size_t>{1, 3}));
}

struct LabelCase {
  const char* window;
  bool admitted;
};

class CheckByWindowLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(CheckByWindowLabel, PanelPage) {
  const auto& c = GetParam();
  // The web-view label stays "main" throughout, so a refusal also shows that a fitting web-view
  // label cannot stand in for the window's.
  const auto result =
      access().check("velko_window_ctl", c.window, "main", CallOrigin::remote(https(velko::kAppHost)));
  EXPECT_EQ(result.has_value(), c.admitted) << "window `" << c.window << "`";
}

// The star may match nothing, so "velko-battle-" passes, but the hyphen before it is literal and
// "velko-battle" fails. Labels are compared with case, unlike hosts.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckByWindowLabel,
    testing::Values(LabelCase{"main", true}, LabelCase{"velko-battle-", true},
                    LabelCase{"velko-battle-2", true}, LabelCase{"velko-battle-x/y", true},
                    LabelCase{"private-", true}, LabelCase{"private-1", true},
                    LabelCase{"Main", false}, LabelCase{"MAIN", false}, LabelCase{"main2", false},
                    LabelCase{"main ", false}, LabelCase{"xmain", false},
                    LabelCase{"velko-battle", false}, LabelCase{"private", false},
                    LabelCase{"Private-1", false}, LabelCase{"velko-game", false},
                    LabelCase{"", false}));

// Local content carries no remote address, so the three remote rules cannot match and index 0
// remains alone.
TEST(Check, LocalContentMatchesTheFirstRuleAlone) {
  for (const auto& [key, rules] : access().allowed()) {
    EXPECT_EQ(matched(key, "main", CallOrigin::local()), (std::vector<std::size_t>{0})) << key;
  }
}

// The window opened under its default label can call nothing at all, from
// any page; the web view's own label does not help (no web-view patterns).
TEST(Check, GameWindowIsRefusedEverything) {
  const std::vector<CallOrigin> origins = {CallOrigin::local(),
                                           CallOrigin::remote(https(velko::kAppHost)),
                                           CallOrigin::remote(https(velko::kServiceHost))};
  for (const auto& origin : origins) {
    for (const auto& [key, rules] : access().allowed()) {
      EXPECT_FALSE(access().check(key, "velko-game", "main", origin)) << key;
    }
  }
  const auto listen = access().check("plugin:event|listen", "velko-game", "velko-game",
                                     CallOrigin::remote(https(velko::kAppHost)));
  // Stops the test before error() is read from a result that holds no error.
  ASSERT_FALSE(listen);
  EXPECT_EQ(listen.error(), "Command plugin:event|listen not allowed by ACL");
}

TEST(Check, RefusalNamesTheKeyAsSent) {
  const auto panel = CallOrigin::remote(https(velko::kAppHost));
  // The explicit length 10 keeps the NUL and the "x" behind "tts_stop". Built from a plain C
  // string, the key would end at the NUL and become a granted name.
  for (const std::string& key : std::vector<std::string>{
           "Velko_gate_open", "VELKO_GATE_OPEN", "velko_gate_open ", "PLUGIN:event|listen",
        "plugin:Event|listen", "plugin:event|Listen", "velko_no_such_command",
        "plugin:event|listen\n", "", "plugin:", "plugin:window|", std::string("tts_stop\0x", 10)}) {
    // Window and page are ones that granted keys pass with, so the key alone can cause the
    // refusal.
    const auto result = access().check(key, "main", "main", panel);
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error(), "Command " + key + " not allowed by ACL");
  }
}

// The check consults only the tables. Whether a handler exists for the name plays no part in it,
// so a granted name passes here even if the call later finds no command.
TEST(Check, GrantedNamesWithoutACommandPass) {
  const auto panel = CallOrigin::remote(https(velko::kAppHost, "/app/computers"));
  for (const char* key : {"qiro_devtools", "qiro_private_window", "qiro_set_options"}) {
    EXPECT_TRUE(access().check(key, "main", "main", panel)) << key;
  }
}

// Window control and creation stay out of the grant, though the framework's
// manifests know them.
TEST(Check, UngrantedFrameworkCommandsAreRefused) {
  const auto& window = access().manifests().at("core:window").permissions;
  const auto& webview = access().manifests().at("core:webview").permissions;
  const std::vector<std::pair<std::string, const char*>> commands = {
      {"plugin:window|show", "allow-show"},        {"plugin:window|hide", "allow-hide"},
      {"plugin:window|set_position", "allow-set-position"},
      {"plugin:window|set_size", "allow-set-size"}, {"plugin:window|close", "allow-close"},
      {"plugin:window|create", "allow-create"},    {"plugin:window|set_focus", "allow-set-focus"},
      {"plugin:webview|create_webview_window", "allow-create-webview-window"},
      {"plugin:webview|webview_close", "allow-webview-close"}};
  for (const auto& [key, permission] : commands) {
    // Proves that the permission exists in a manifest, so the refusals below come from the missing
    // grant and not from a misspelt name.
    const bool known = window.contains(permission) || webview.contains(permission);
    EXPECT_TRUE(known) << permission;
    for (const auto& origin : {CallOrigin::local(), CallOrigin::remote(https(velko::kAppHost))}) {
      EXPECT_FALSE(access().check(key, "main", "main", origin)) << key;
    }
  }
  // The counterpart to the refusals: two granted keys of the same plugins pass with the same
  // labels and local origin.
  EXPECT_TRUE(access().check("plugin:window|internal_toggle_maximize", "main", "main",
                             CallOrigin::local()));
  EXPECT_TRUE(access().check("plugin:webview|internal_toggle_devtools", "main", "main",
                             CallOrigin::local()));
}

// ---------------------------------------------------------------------------
// The engine's own rules, on small tables.

fw::AccessRule local_rule(std::string window) {
  // Builds a rule that matches local content only, in windows that fit the one pattern. It has no
  // remote pattern and no web-view pattern.
  fw::AccessRule rule;
  rule.local_content = true;
  rule.window_patterns.emplace_back(std::move(window));
  return rule;
}

// "cmd" has the same rule in both tables and would pass on the granted one alone. "other" is
// granted only, which shows that a denial touches just its own key.
TEST(CheckEngine, DeniedTableWinsOverGrantedRules) {
  fw::CommandAccessTable allowed, denied;
  allowed["cmd"].push_back(local_rule("*"));
  denied["cmd"].push_back(local_rule("*"));
  allowed["other"].push_back(local_rule("*"));
  const fw::AccessData data({}, std::move(allowed), std::move(denied), true);
  EXPECT_FALSE(data.check("cmd", "w", "w", CallOrigin::local()));
  EXPECT_TRUE(data.check("other", "w", "w", CallOrigin::local()));
}

TEST(CheckEngine, WebviewPatternAloneAdmits) {
  fw::CommandAccessTable allowed;
  fw::AccessRule rule;
  rule.local_content = true;
  rule.webview_patterns.emplace_back("pane-*");
  allowed["cmd"].push_back(std::move(rule));
  const fw::AccessData data({}, std::move(allowed), {}, true);
  EXPECT_TRUE(data.check("cmd", "any-window", "pane-1", CallOrigin::local()));
  // The labels are swapped: "pane-1" is now the window, and web-view patterns are not tried
  // against window labels.
  EXPECT_FALSE(data.check("cmd", "pane-1", "other", CallOrigin::local()));
}

// With no application manifest, a name without the "plugin:" prefix needs no rule when local
// content calls it, whatever the window. Remote pages still need one, and so do plugin keys:
// "plugin:z|w" is refused even in "main".
TEST(CheckEngine, WithoutAppManifestOwnContentMayCallAppCommands) {
  fw::CommandAccessTable allowed;
  allowed["plugin:x|y"].push_back(local_rule("main"));
  const fw::AccessData data({}, std::move(allowed), {}, /*has_app_manifest=*/false);
  EXPECT_TRUE(data.check("unlisted", "other", "other", CallOrigin::local()));
  EXPECT_FALSE(data.check("unlisted", "other", "other", CallOrigin::remote("https://h.test")));
  EXPECT_FALSE(data.check("plugin:z|w", "main", "main", CallOrigin::local()));
  // The empty channel-data key exempts nothing.
  const fw::AccessData strict({}, {}, {}, true);
  EXPECT_FALSE(strict.check("", "main", "main", CallOrigin::local()));
}

// Assigning over a default-constructed object must carry the whole table across. Only the target
// is queried afterwards, as a moved-from object's contents are not to be relied on.
TEST(CheckEngine, MovedDataKeepsAnswering) {
  fw::AccessData moved = velko::build_access_data();
  fw::AccessData target;
  target = std::move(moved);
  EXPECT_TRUE(target.check("tts_stop", "main", "main", CallOrigin::local()));
  EXPECT_EQ(target.allowed().size(), 112u);
}

}  // namespace
