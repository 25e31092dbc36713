// The build-time grant resolver, run as the build runs it, on small data
// files: what it writes, and that broken data stops it with a clear message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

struct BrokenCase {
  std::string name;
  std::string grant;
  std::string host;
  std::string message;  // part of the error output
};

class ResolverRefuses : public Resolver, public testing::WithParamInterface<BrokenCase> {};

TEST_P(ResolverRefuses, WithAClearMessage) {
  const auto& c = GetParam();
  EXPECT_EQ(run(c.grant, c.host), 1);
  EXPECT_NE(errors_.find(c.message), std::string::npos) << errors_;
  EXPECT_FALSE(fs::exists(output()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolverRefuses,
    testing::Values(
        BrokenCase{"unknown_permission", grant(R"(["allow-nope"])"), "h.test",
                   "reference `allow-nope` in the grant: manifest `__app-acl__` has no permission "
                   "or group `allow-nope`"},
        BrokenCase{"unknown_manifest", grant(R"(["core:q:default"])"), "h.test",
                   "reference `core:q:default` in the grant: there is no manifest `core:q`"},
        BrokenCase{"unknown_group_member_elsewhere", grant(R"(["core:p:nothing"])"), "h.test",
                   "manifest `core:p` has no permission or group `nothing`"},
        BrokenCase{"missing_setting", grant(R"(["allow-do-it"])", "https://{other}"), "h.test",
                   "no build setting `other`"},
        BrokenCase{"setting_not_a_host", grant(R"(["allow-do-it"])"), "h.test/x",
                   "build setting `host` is `h.test/x`, which is not a lower-case host name"},
        BrokenCase{"setting_with_wildcard", grant(R"(["allow-do-it"])"), "*.test",
                   "which is not a lower-case host name"},
        BrokenCase{"not_json", "{", "h.test", "is not valid JSON"}),
    [](const auto& info) { return info.param.name; });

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
