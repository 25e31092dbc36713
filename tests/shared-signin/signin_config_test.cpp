// The bundle every shared sign-in operation is given: the shared coordinates,
// the sign-in directory of the moment, the 3 s lock wait and a new client.
#include "shared_signin/config.h"

#include <gtest/gtest.h>

#include "env_guard.h"

namespace {

TEST(SigninConfig, IsBuiltFromTheSharedSettings) {
  signin_test::EnvGuard env;
  env.set("VELKO_SIGNIN_DIR", "/tmp/velko-config-test");
  const auto config = signin::make_signin_config({"https://app.example.test", std::nullopt});
  EXPECT_EQ(config.vault.service, "ir.velko.desktop.signin");
  EXPECT_EQ(config.vault.user, "shared");
  EXPECT_EQ(config.dir, "/tmp/velko-config-test");
  EXPECT_EQ(config.lock_timeout, std::chrono::seconds(3));
  EXPECT_EQ(config.client.endpoint().origin, "https://app.example.test");
  EXPECT_EQ(config.client.settings().user_agent, "VelkoDesktop-Signin/0.1.0");

  // The directory is read afresh, and a caller's own is taken as given.
  env.set("VELKO_SIGNIN_DIR", "/tmp/velko-config-other");
  EXPECT_EQ(signin::make_signin_config({"https://app.example.test", std::nullopt}).dir, "/tmp/velko-config-other");
  EXPECT_EQ(signin::make_signin_config("/x/y", {"https://app.example.test", std::nullopt}).dir, "/x/y");
}

}  // namespace
