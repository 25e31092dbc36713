// Where the sign-in directory is: the same place every program of the
// product computes from the same environment.
#include "shared_signin/signin_dir.h"

#include <gtest/gtest.h>

#include <optional>

#include "env_guard.h"

namespace {

using signin_test::EnvGuard;

TEST(SigninDir, HashMatchesTheSharedNames) {
  EXPECT_EQ(signin::signin_dir_hash(""), 0x84222325u);
  EXPECT_EQ(signin::signin_dir_hash("/root"), 0xd5b83f0au);
}

struct DirCase {
  const char* name;
  std::optional<std::string> signin_dir, runtime, tmpdir, home;
  std::string expected;
};

class SigninDirFromEnv : public testing::TestWithParam<DirCase> {};

TEST_P(SigninDirFromEnv, PicksTheDirectory) {
  const auto& c = GetParam();
  EnvGuard env;
  const auto apply = [&env](const char* name, const std::optional<std::string>& value) {
    if (value)
      env.set(name, *value);
    else
      env.unset(name);
  };
  apply("VELKO_SIGNIN_DIR", c.signin_dir);
  apply("XDG_RUNTIME_DIR", c.runtime);
  apply("TMPDIR", c.tmpdir);
  apply("HOME", c.home);
  EXPECT_EQ(signin::signin_dir().string(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, SigninDirFromEnv,
    testing::Values(
        DirCase{"explicit", "/tmp/x", "/run/user/1", "/var/tmp", "/root", "/tmp/x"},
        DirCase{"explicit_relative", "rel/dir", std::nullopt, std::nullopt, std::nullopt, "rel/dir"},
        DirCase{"explicit_raw_bytes", "/tmp/\xff", std::nullopt, std::nullopt, "/root", "/tmp/\xff"},
        DirCase{"explicit_empty_ignored", "", "/run/user/1", std::nullopt, "/root", "/run/user/1/velko-signin-d5b83f0a"},
        DirCase{"runtime", std::nullopt, "/run/user/1", "/var/tmp", "/root", "/run/user/1/velko-signin-d5b83f0a"},
        DirCase{"runtime_empty_uses_tmpdir", std::nullopt, "", "/var/tmp", "/root", "/var/tmp/velko-signin-d5b83f0a"},
        DirCase{"nothing_set", std::nullopt, std::nullopt, std::nullopt, "/root", "/tmp/velko-signin-d5b83f0a"},
        DirCase{"tmpdir_empty_counts", std::nullopt, std::nullopt, "", "/root", "velko-signin-d5b83f0a"},
        DirCase{"home_unset", std::nullopt, "/r", std::nullopt, std::nullopt, "/r/velko-signin-84222325"},
        DirCase{"home_empty", std::nullopt, "/r", std::nullopt, "", "/r/velko-signin-84222325"},
        DirCase{"home_not_utf8", std::nullopt, "/r", std::nullopt, "/home/\xff", "/r/velko-signin-84222325"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
