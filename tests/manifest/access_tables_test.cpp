// The compiled-in permission manifests and command access tables: what the
// build-time resolver made of the data files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>
#include <velko/app_context.h>
#include <velko/build_settings.h>

namespace {

// Kept for the whole run, because tests hold references into its manifests and rules instead of
// copying them.
const fw::AccessData& access() {
  static const fw::AccessData data = velko::build_access_data();
  return data;
}

// The application's own commands, listed by hand. One more command adds two permissions, one key,
// four rules, twelve label patterns and three URL patterns, so the totals in the tests below have
// to move with it.
const std::vector<std::string> kAppCommands = {
    "qiro_devtools",       "qiro_private_window",      "qiro_set_options",
    "tts_available",       "tts_speak",                "tts_stop",
    "velko_app_ready",     "velko_gate_open",          "velko_gate_show",
    "velko_open_app_window", "velko_open_window",      "velko_signin_forget",
    "velko_signin_forget_here", "velko_signin_mint",   "velko_signin_share",
    "velko_signin_state",  "velko_update_begin",       "velko_update_chunk",
    "velko_update_install", "velko_window_ctl"};

// Permission identifiers use hyphens where command names use underscores: "tts_speak" becomes
// "tts-speak". The parameter is a copy, so the caller's string stays as it was.
std::string dashed(std::string name) {
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

TEST(Manifests, KeysAndPermissionCounts) {
  // Listed in the order the manifests are iterated, since the vectors are compared element by
  // element. "__app-acl__" comes first because an underscore sorts before lower-case letters. Its
  // 40 permissions are an allow and a deny for each of the 20 application commands.
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"__app-acl__", 40}, {"core", 0},          {"core:app", 30},  {"core:event", 8},
      {"core:image", 10},  {"core:menu", 44},    {"core:path", 16}, {"core:resources", 2},
      {"core:tray", 24},   {"core:webview", 36}, {"core:window", 156}};
  std::vector<std::pair<std::string, std::size_t>> actual;
  std::size_t total = 0;
  for (const auto& [key, manifest] : access().manifests()) {
    actual.emplace_back(key, manifest.permissions.size());
    total += manifest.permissions.size();
    EXPECT_TRUE(manifest.permission_sets.empty()) << key;
    EXPECT_FALSE(manifest.global_scope_schema) << key;
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(total, 366u);
}

TEST(Manifests, DefaultGroups) {
  const auto& manifests = access().manifests();
  // The application's manifest has no default group, so its commands are not granted through one.
  EXPECT_FALSE(manifests.at("__app-acl__").default_group);
  const auto& core = manifests.at("core").default_group;
  ASSERT_TRUE(core);
  EXPECT_EQ(core->identifier, "default");
  // The group of "core" holds no permissions of its own, only the names of nine other groups, and
  // their order is compared too.
  EXPECT_EQ(core->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default",
                                      "core:window:default", "core:webview:default",
                                      "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default",
                                      "core:tray:default"}));
  const std::vector<std::pair<std::string, std::size_t>> sizes = {
      {"core:app", 8},  {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22}, {"core:path", 8},     {"core:resources", 1},
      {"core:tray", 12}, {"core:webview", 4},  {"core:window", 28}};
  std::size_t total = 0;
  for (const auto& [key, size] : sizes) {
    const auto& manifest = manifests.at(key);
    ASSERT_TRUE(manifest.default_group) << key;
    EXPECT_EQ(manifest.default_group->identifier, "default");
    EXPECT_EQ(manifest.default_group->description, "");
    EXPECT_EQ(manifest.default_group->permissions.size(), size) << key;
    for (const auto& member : manifest.default_group->permissions) {
      // A default group may only allow, and may only name permissions of its own manifest. A deny
      // entry or a reference to another plugin fails here.
      EXPECT_TRUE(member.starts_with("allow-") && manifest.permissions.contains(member))
          << key << " " << member;
    }
    total += size;
  }
  // The same 92 appears as the framework's share of the command table: 92 plugin keys and 20
  // application keys make 112.
  EXPECT_EQ(total, 92u);
}

// Every permission names one command after itself, and every command has
// both its allow and its deny permission.
TEST(Manifests, EveryPermissionNamesOneCommand) {
  for (const auto& [key, manifest] : access().manifests()) {
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(id, permission.identifier);
      // Exactly one command in the two lists together. This has to stop the test on failure, as
      // the next lines read element 0 of whichever list is not empty.
      ASSERT_EQ(permission.commands_allow.size() + permission.commands_deny.size(), 1u) << id;
      const bool allows = !permission.commands_allow.empty();
      const std::string command = allows ? permission.commands_allow[0] : permission.commands_deny[0];
      // Rebuilds the identifier from the command: "velko_signin_forget_here" in the allow list
      // must give "allow-velko-signin-forget-here".
      EXPECT_EQ(id, (allows ? "allow-" : "deny-") + dashed(command)) << key;
      EXPECT_TRUE(manifest.permissions.contains((allows ? "deny-" : "allow-") + dashed(command)))
          << key << " " << id;
      EXPECT_FALSE(permission.description);
    }
  }
  const auto& app = access().manifests().at("__app-acl__").permissions;
  // Written out in full so that one pair is checked without help from dashed(), which the loop
  // above depends on.
  EXPECT_EQ(app.at("allow-velko-signin-forget-here").commands_allow,
            std::vector<std::string>{"velko_signin_forget_here"});
  EXPECT_EQ(app.at("deny-velko-signin-forget-here").commands_deny,
            std::vector<std::string>{"velko_signin_forget_here"});
  for (const auto& command : kAppCommands) EXPECT_TRUE(app.contains("allow-" + dashed(command)));
}

// The 92 framework keys are exactly the default commands of the framework's
// own list of core plugins.
TEST(CommandAccessTable, KeysAreTheGrantedCommands) {
  const char* source = std::getenv("VELKO_SOURCE_DIR");
  // The variable must be set in the test's environment; building a std::string from a null pointer
  // is undefined, so the test stops here.
  ASSERT_NE(source, nullptr);
  std::ifstream in(std::string(source) + "/framework/core-plugins.json");
  // A file that cannot be read or parsed throws here, which fails the test instead of leaving a
  // short list of expected keys.
  const auto plugins = nlohmann::json::parse(in);
  std::set<std::string> expected(kAppCommands.begin(), kAppCommands.end());
  for (const auto& [plugin, entry] : plugins.items()) {
    for (const auto& command : entry.at("default")) {
      // Framework commands are keyed as "plugin:event|listen", while application commands keep
      // their bare name. The prefix test that counts app_keys relies on this.
      expected.insert("plugin:" + plugin + "|" + command.get<std::string>());
    }
  }
  std::set<std::string> actual;
  std::size_t app_keys = 0;
  for (const auto& [key, rules] : access().allowed()) {
    actual.insert(key);
    if (!key.starts_with("plugin:")) ++app_keys;
  }
  // Comparing whole sets catches a key too many as well as one too few.
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.size(), 112u);
  EXPECT_EQ(app_keys, 20u);
  // With nothing denied, a refusal by these tables means that no granted rule matched. The
  // application manifest being present means that even local content cannot call an unlisted
  // application command.
  EXPECT_TRUE(access().denied().empty());
  EXPECT_TRUE(access().has_app_manifest());
}

TEST(CommandAccessTable, EveryKeyHasTheFourRules) {
  const std::vector<std::string> remotes = {"https://" + std::string(velko::kAppHost),
                                            "https://" + std::string(velko::kServiceHost),
                                            "https://*." + std::string(velko::kProductDomain)};
  const std::vector<std::string> windows = {"main", "velko-battle-*", "private-*"};
  std::size_t rules_total = 0, label_patterns = 0, url_patterns = 0;
  for (const auto& [key, rules] : access().allowed()) {
    // Also keeps remotes[i - 1] below within its three entries.
    ASSERT_EQ(rules.size(), 4u) << key;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const auto& rule = rules[i];
      // Rule 0 is for local content and has no remote pattern; rules 1 to 3 are the reverse. The
      // access check tests name rules by these positions, so the order is part of what is fixed
      // here.
      EXPECT_EQ(rule.local_content, i == 0) << key;
      EXPECT_EQ(rule.remote.has_value(), i != 0) << key;
      if (rule.remote) {
        EXPECT_EQ(rule.remote->text(), remotes[i - 1]);
      }
      std::vector<std::string> texts;
      for (const auto& pattern : rule.window_patterns) texts.push_back(pattern.text());
      EXPECT_EQ(texts, windows) << key;
      EXPECT_TRUE(rule.webview_patterns.empty());
      EXPECT_FALSE(rule.scope);
      label_patterns += rule.window_patterns.size() + rule.webview_patterns.size();
      url_patterns += rule.remote ? 1 : 0;
    }
    rules_total += rules.size();
  }
  // 112 keys with 4 rules make 448. Each rule has 3 window patterns, giving 1344, and 3 rules per
  // key have a URL pattern, giving 336.
  EXPECT_EQ(rules_total, 448u);
  EXPECT_EQ(label_patterns, 1344u);
  EXPECT_EQ(url_patterns, 336u);
}

}  // namespace
