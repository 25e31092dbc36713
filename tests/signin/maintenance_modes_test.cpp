// The shipped program's two maintenance options against the session's real
// credential store, with the record written by another program through
// secret-tool under the shared attributes: their lines, streams and exit
// statuses, and that no window opens.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <shared_signin/signed_out_marker.h>

#include "secret_tool.h"
#include "temp_dir.h"

extern char** environ;

namespace {

using signin_test::kToolFailed;
using signin_test::secret_tool;

const std::string kShared = "service ir.velko.desktop.signin username shared target default";
const std::string kValid = R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":7})";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MaintenanceModes : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() { (void)secret_tool("clear " + kShared); }

  static void store_as_other_program(const std::string& secret) {
    ASSERT_NE(secret_tool("store --label='another program' " + kShared + " application other-app", &secret),
              kToolFailed);
  }
  static bool stored() { return secret_tool("lookup " + kShared) != kToolFailed; }

  // The program with `args`, DISPLAY unset (no window could open) and the
  // sign-in requests sent to a closed port.
  Outcome run(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const bool replaced = std::ranges::any_of(extra_env, [&](const std::string& x) {
        return entry.starts_with(x.substr(0, x.find('=') + 1));
      });
      if (replaced || entry.starts_with("DISPLAY=") || entry.starts_with("VELKO_") || entry.find("_proxy=") != std::string::npos ||
          entry.find("_PROXY=") != std::string::npos) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("VELKO_SIGNIN_DIR=" + dir().string());
    env.emplace_back("https_proxy=http://127.0.0.1:9");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    args.insert(args.begin(), VELKO_PROGRAM);

    const auto out_path = tmp_ / "out";
    const auto err_path = tmp_ / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out_path), slurp(err_path)};
  }

  [[nodiscard]] std::filesystem::path dir() const { return tmp_ / "signin"; }

  signin_test::TempDir tmp_;
};

TEST_F(MaintenanceModes, StateReportsWhatTheStoreHolds) {
  struct Row {
    const char* name;
    std::optional<std::string> stored;
    std::vector<std::string> args;
    const char* line;
  };
  const std::vector<Row> rows = {
      {"another program's record", kValid, {"--velko-signin-state"}, "shared sign-in: signed in\n"},
      {"both options, state last", kValid, {"--velko-signout", "--velko-signin-state"}, "shared sign-in: signed in\n"},
      {"an invalid record", std::string("{\"v\":2}"), {"--velko-signin-state"}, "shared sign-in: signed out\n"},
      {"no record", std::nullopt, {"--velko-signin-state", "--velko-signout"}, "shared sign-in: signed out\n"},
  };
  for (const Row& row : rows) {
    clear();
    if (row.stored) store_as_other_program(*row.stored);
    const Outcome o = run(row.args);
    EXPECT_EQ(o.status, 0) << row.name;
    EXPECT_EQ(o.out, row.line) << row.name;
    EXPECT_EQ(o.err, "") << row.name;
    EXPECT_EQ(stored(), row.stored.has_value()) << row.name << ": the state mode changed the store";
  }
}

TEST_F(MaintenanceModes, StateWithoutASecretServiceIsSignedOut) {
  store_as_other_program(kValid);
  const Outcome o = run({"--velko-signin-state"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velko-no-bus"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "shared sign-in: signed out\n");
}

TEST_F(MaintenanceModes, SignOutRemovesAnotherProgramsRecordAndAdvancesTheMarker) {
  store_as_other_program(kValid);
  Outcome o = run({"https://app.velko.ir/app/computers", "--velko-signout"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(stored());
  const std::int64_t first = signin::read_signed_out_at(dir());
  EXPECT_GT(first, 0);

  o = run({"--velko-signout"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "shared sign-in: signed out (no record)\n");
  EXPECT_GT(signin::read_signed_out_at(dir()), first);
}

TEST_F(MaintenanceModes, SignOutFailuresGoToStandardErrorWithStatus2) {
  store_as_other_program(kValid);
  std::filesystem::create_directories(dir());
  std::ofstream(dir() / "device.lock") << "1\n";  // held by somebody else
  Outcome o = run({"--velko-signout"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_TRUE(stored());
  std::filesystem::remove(dir() / "device.lock");

  o = run({"--velko-signout"}, {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velko-no-bus"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "shared sign-in: sign-out failed (no-vault)\n");
}

}  // namespace
