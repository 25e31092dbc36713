// The build-time grant resolver, run as the build runs it, on small data
// files: what it writes, and that broken data stops it with a clear message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

const char* kPlugins = R"({"p": {"commands": ["a", "b_c"], "default": ["b_c"]}})";
const char* kCore = R"({"key": "core", "default_permission": {"identifier": "default",
  "description": "", "permissions": ["core:p:default"]}, "permissions": []})";
const char* kApp = R"({"key": "__app-acl__", "default_permission": null, "permissions": [
  {"identifier": "allow-do-it", "commands": {"allow": ["do_it"], "deny": []}},
  {"identifier": "deny-do-it", "commands": {"allow": [], "deny": ["do_it"]}}]})";

std::string grant(const std::string& permissions, const std::string& origin = "https://{host}") {
  return R"({"window_patterns": ["main"], "webview_patterns": [], "local_content": true,
    "remote_origins": [")" + origin + R"("], "permissions": )" + permissions + "}";
}

class Resolver : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("resolver-test-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(dir_ / "plugins.json", kPlugins);
    write(dir_ / "core.json", kCore);
    write(dir_ / "app.json", kApp);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the resolver; its exit status, with its error output in `errors_`.
  int run(const std::string& grant_text, const std::string& host = "h.test") {
    write(dir_ / "grant.json", grant_text);
    const std::string command = std::string("'") + VELKO_RESOLVER + "'" +
                                " --core-plugins '" + (dir_ / "plugins.json").string() + "'" +
                                " --manifest '" + (dir_ / "core.json").string() + "'" +
                                " --manifest '" + (dir_ / "app.json").string() + "'" +
                                " --grant '" + (dir_ / "grant.json").string() + "'" +
                                " --set 'host=" + host + "'" +
                                " --manifests-dir '" + dir_.string() + "'" +
                                " --output '" + output().string() + "'" +
                                " 2> '" + (dir_ / "errors").string() + "'";
    const int status = std::system(command.c_str());
    errors_ = read(dir_ / "errors");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path output() const { return dir_ / "tables.cpp"; }

  fs::path dir_;
  std::string errors_;
};

TEST_F(Resolver, WritesKeyedRulesAndThePluginManifests) {
  ASSERT_EQ(run(grant(R"(["core:default", "allow-do-it"])")), 0) << errors_;
  const std::string source = read(output());
  EXPECT_NE(source.find(R"({"do_it", kRules)"), std::string::npos) << source;
  EXPECT_NE(source.find(R"({"plugin:p|b_c", kRules)"), std::string::npos);
  EXPECT_EQ(source.find(R"("plugin:p|a", kRules)"), std::string::npos);  // not in the default
  EXPECT_NE(source.find(R"({false, "https://h.test", )"), std::string::npos);
  EXPECT_NE(source.find(R"({true, "", )"), std::string::npos);
  const std::string plugin = read(dir_ / "core-p.json");
  EXPECT_NE(plugin.find("\"allow-b-c\""), std::string::npos) << plugin;
  EXPECT_NE(plugin.find("\"deny-a\""), std::string::npos);
}

// A grant made of the given members (a JSON object's inside).
std::string grant_of(const std::string& members) { return "{" + members + "}"; }

struct BrokenCase {
  std::string name;
  std::string grant;
  std::string host;
  // The whole error output; "{dir}" stands for the folder of the data files.
  std::string message;
  // Data files that replace the fixture's (plugins.json, core.json, app.json).
  std::map<std::string, std::string> files = {};
};

class ResolverRefuses : public Resolver, public testing::WithParamInterface<BrokenCase> {};

TEST_P(ResolverRefuses, WithItsExactMessage) {
  const auto& c = GetParam();
  for (const auto& [name, text] : c.files) write(dir_ / name, text);
  std::string expected = "velko-resolve-grant: error: " + c.message + "\n";
  for (std::size_t at; (at = expected.find("{dir}")) != std::string::npos;) expected.replace(at, 5, dir_.string());
  EXPECT_EQ(run(c.grant, c.host), 1);
  EXPECT_EQ(errors_, expected);
  EXPECT_FALSE(fs::exists(output()));
}

// A build setting that is no plain host name.
BrokenCase bad_host_setting(const std::string& name, const std::string& host) {
  return {name, grant(R"(["allow-do-it"])"), host,
          "{dir}/grant.json: grant: build setting `host` is `" + host + "`, which is not a lower-case host name"};
}

const std::string kAllow = R"("permissions": ["allow-do-it"])";
const std::string kMain = R"("window_patterns": ["main"])";
const std::string kRemote = R"("remote_origins": ["https://{host}"])";

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolverRefuses,
    testing::Values(
        // References that name nothing.
        BrokenCase{"unknown_permission", grant(R"(["allow-nope"])"), "h.test",
                   "{dir}/grant.json: reference `allow-nope` in the grant: manifest `__app-acl__` has no "
                   "permission or group `allow-nope`"},
        BrokenCase{"unknown_manifest", grant(R"(["core:q:default"])"), "h.test",
                   "{dir}/grant.json: reference `core:q:default` in the grant: there is no manifest `core:q`"},
        BrokenCase{"unknown_group_member_elsewhere", grant(R"(["core:p:nothing"])"), "h.test",
                   "{dir}/grant.json: reference `core:p:nothing` in the grant: manifest `core:p` has no "
                   "permission or group `nothing`"},
        // The grant itself.
        BrokenCase{"not_json", "{", "h.test", "`{dir}/grant.json` is not valid JSON"},
        BrokenCase{"grant_not_an_object", "[]", "h.test", "{dir}/grant.json: grant: not a JSON object"},
        BrokenCase{"window_patterns_not_texts", grant_of(R"("window_patterns": ["main", 1], )" + kRemote + ", " + kAllow),
                   "h.test", "{dir}/grant.json: grant: `window_patterns` must be a list of strings"},
        BrokenCase{"local_content_not_a_bool",
                   grant_of(kMain + R"(, "local_content": "false", )" + kRemote + ", " + kAllow), "h.test",
                   "{dir}/grant.json: grant: `local_content` must be true or false"},
        BrokenCase{"local_content_false_and_no_remote_origin",
                   grant_of(kMain + R"(, "local_content": false, "remote_origins": [], )" + kAllow), "h.test",
                   "{dir}/grant.json: the grant names no origin: nothing could be admitted"},
        BrokenCase{"no_window_or_web_view_pattern",
                   grant_of(R"("window_patterns": [], "local_content": true, )" + kRemote + ", " + kAllow), "h.test",
                   "{dir}/grant.json: the grant names no window or web view pattern: nothing could be admitted"},
        BrokenCase{"unclosed_placeholder", grant(R"(["allow-do-it"])", "https://{host"), "h.test",
                   "{dir}/grant.json: grant: unclosed `{` in `https://{host`"},
        BrokenCase{"missing_setting", grant(R"(["allow-do-it"])", "https://{other}"), "h.test",
                   "{dir}/grant.json: grant: no build setting `other` (pass --set other=VALUE)"},
        BrokenCase{"origin_with_a_path", grant(R"(["allow-do-it"])", "https://{host}/"), "h.test",
                   "{dir}/grant.json: grant: remote origin `https://{host}/` is `https://h.test/`, which is not "
                   "https:// and a host name"},
        BrokenCase{"origin_with_a_port", grant(R"(["allow-do-it"])", "https://{host}:8443"), "h.test",
                   "{dir}/grant.json: grant: remote origin `https://{host}:8443` is `https://h.test:8443`, which is "
                   "not https:// and a host name"},
        BrokenCase{"origin_not_https", grant(R"(["allow-do-it"])", "http://*.{host}"), "h.test",
                   "{dir}/grant.json: grant: remote origin `http://*.{host}` is `http://*.h.test`, which is not "
                   "https:// and a host name"},
        // Build settings that are no plain host name.
        bad_host_setting("setting_with_empty_label", "a..b"),
        bad_host_setting("setting_with_leading_dot", ".h.test"),
        bad_host_setting("setting_with_trailing_dot", "h.test."),
        bad_host_setting("setting_with_capitals", "H.test"),
        bad_host_setting("setting_empty", ""),
        bad_host_setting("setting_not_a_host", "h.test/x"),
        bad_host_setting("setting_with_wildcard", "*.test"),
        // The framework's plugin list.
        BrokenCase{"default_command_listed_twice", grant(R"(["core:default"])"), "h.test",
                   "{dir}/plugins.json: core plugin `p`: default command `b_c` is listed twice",
                   {{"plugins.json", R"({"p": {"commands": ["a", "b_c"], "default": ["b_c", "b_c"]}})"}}},
        BrokenCase{"command_listed_twice", grant(R"(["core:default"])"), "h.test",
                   "{dir}/plugins.json: core plugin `p`: command `a` is listed twice",
                   {{"plugins.json", R"({"p": {"commands": ["a", "a"], "default": []}})"}}},
        BrokenCase{"plugins_not_an_object", grant(R"(["core:default"])"), "h.test",
                   "{dir}/plugins.json: core plugins: not a JSON object of plugins", {{"plugins.json", "[]"}}},
        // Manifests.
        BrokenCase{"permission_defined_twice", grant(R"(["allow-do-it"])"), "h.test",
                   "{dir}/app.json (__app-acl__): `allow-do-it` is defined twice",
                   {{"app.json", R"({"key": "__app-acl__", "permissions": [
                       {"identifier": "allow-do-it", "commands": {"allow": ["do_it"]}},
                       {"identifier": "allow-do-it", "commands": {"allow": ["do_it"]}}]})"}}},
        BrokenCase{"set_defined_twice", grant(R"(["allow-do-it"])"), "h.test",
                   "{dir}/app.json (__app-acl__): permission set `s` is defined twice",
                   {{"app.json", R"({"key": "__app-acl__", "permission_sets": [
                       {"identifier": "s", "permissions": []}, {"identifier": "s", "permissions": []}],
                       "permissions": []})"}}},
        BrokenCase{"manifest_without_permissions", grant(R"(["allow-do-it"])"), "h.test",
                   "{dir}/app.json (__app-acl__): `permissions` must be a list",
                   {{"app.json", R"({"key": "__app-acl__"})"}}},
        BrokenCase{"two_manifests_with_one_key", grant(R"(["allow-do-it"])"), "h.test",
                   "{dir}/app.json: a second manifest keyed `core`",
                   {{"app.json", R"({"key": "core", "permissions": []})"}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Resolver, LocalContentOffGivesNoLocalRule) {
  ASSERT_EQ(run(grant_of(kMain + R"(, "local_content": false, )" + kRemote + ", " + kAllow)), 0) << errors_;
  const std::string source = read(output());
  EXPECT_NE(source.find(R"({false, "https://h.test", )"), std::string::npos) << source;
  EXPECT_EQ(source.find(R"({true, "", )"), std::string::npos) << source;
}

TEST_F(Resolver, RefusesAGroupThatIncludesItself) {
  write(dir_ / "core.json", R"({"key": "core", "default_permission": {"identifier": "default",
    "permissions": ["core:default"]}, "permissions": []})");
  EXPECT_EQ(run(grant(R"(["core:default"])")), 1);
  EXPECT_NE(errors_.find("the group `core:default` includes itself"), std::string::npos) << errors_;
}

TEST_F(Resolver, RefusesAPermissionNotNamedAfterItsCommand) {
  write(dir_ / "app.json", R"({"key": "__app-acl__", "permissions": [
    {"identifier": "allow-other", "commands": {"allow": ["do_it"], "deny": []}}]})");
  EXPECT_EQ(run(grant(R"(["allow-other"])")), 1);
  EXPECT_NE(errors_.find("should be named `allow-do-it` after its command"), std::string::npos)
      << errors_;
}

TEST_F(Resolver, RefusesAPermissionWithTwoCommands) {
  write(dir_ / "app.json", R"({"key": "__app-acl__", "permissions": [
    {"identifier": "allow-do-it", "commands": {"allow": ["do_it", "x"], "deny": []}}]})");
  EXPECT_EQ(run(grant(R"(["allow-do-it"])")), 1);
  EXPECT_NE(errors_.find("must allow or deny exactly one command"), std::string::npos) << errors_;
}

TEST_F(Resolver, RefusesADefaultCommandThePluginLacks) {
  write(dir_ / "plugins.json", R"({"p": {"commands": ["a"], "default": ["zz"]}})");
  EXPECT_EQ(run(grant(R"(["core:default"])")), 1);
  EXPECT_NE(errors_.find("default command `zz` is not one of its commands"), std::string::npos)
      << errors_;
}

}  // namespace
