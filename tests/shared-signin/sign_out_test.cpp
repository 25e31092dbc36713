// sign_out against the session's real Secret Service, the fake web
// application and a real sign-in directory: every row of its outcomes.
#include "shared_signin/sign_out.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "bus_relay.h"
#include "child_process.h"
#include "fake_webapp.h"
#include "shared_signin/signed_out_marker.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using signin::SignOutError;

// Runs sign_out and then looks at what it left: requests at the fake web application, the item in
// the credential store, the signed-out marker and the lock file. The outcomes show the order of
// its steps: take the lock, read the item, ask for the logout, delete the item, advance the
// marker. A failed logout request doesn't stop the later steps, but a failed lock, read or delete
// ends the run with an error and leaves the marker alone. Most tests build a World; the two store
// failures need a child process with another session bus.
const std::string kToken = "abcdefghijklmnop";
const std::string kService = "ir.velko.desktop.signin";

// The credential store is shared by the whole session, so each test needs an item of its own. The
// process id separates test programs running at once, the counter the tests within one.
std::string unique_user() {
  static std::atomic<int> counter{0};
  return "signout-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The time is fixed at 7 so that every call gives the same text and a test can compare the stored
// item with it byte for byte.
std::string record_json() {
  return R"({"v":1,"user_id":"u1","refresh_token":")" + kToken + R"(","updated_at":7})";
}

// What a sign-out left behind, for the assertions of each row.
struct World {
  fake::FakeWebApp app;
  signin_test::TempDir tmp;
  signin::VaultParams vault{kService, unique_user()};
  // Only a name at first: the directory appears when set_marker or sign_out makes it. It is built
  // from tmp, so tmp must stay declared above it.
  std::filesystem::path dir = tmp / "signin";

  // An empty origin stands for the fake web application. The unreachable case passes another one.
  signin::SigninConfig config(std::string origin = {}) {
    if (origin.empty()) origin = app.origin();
    return {vault, dir, signin::kLockTimeout, signin::signin_http_client({origin, app.ca_path()})};
  }
  // value() unwraps the store's own result first, so nullopt means that the store answered and had
  // no such item, not that it failed.
  std::optional<std::string> stored() const { return signin::vault_read(vault).value(); }
  std::int64_t marker() const { return signin::read_signed_out_at(dir); }
  std::size_t logouts() const { return app.requests_to("/api/auth/logout").size(); }
  void set_marker(std::int64_t value) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "signed-out-at") << value << "\n";
  }
  // The item lives in the session's store and would outlast the test. The result is dropped
  // because a successful sign-out has already removed the item.
  ~World() { (void)signin::vault_delete(vault); }
};

TEST(SignOut, RecordStoredIsLoggedOutDeletedAndTheMarkerAdvances) {
  World w;
  w.app.reply("POST", "/api/auth/logout", {.status = 200, .body = "{}"});
  ASSERT_TRUE(signin::vault_store(w.vault, record_json()));
  w.set_marker(1000);
  auto config = w.config();
  EXPECT_EQ(signin::sign_out(config), true);
  ASSERT_EQ(w.logouts(), 1u);
  EXPECT_EQ(w.app.requests_to("/api/auth/logout")[0].body,
            R"({"everywhere":true,"refreshToken":")" + kToken + R"("})");
  EXPECT_EQ(w.stored(), std::nullopt);
  EXPECT_GT(w.marker(), 1000);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "device.lock"));
}

TEST(SignOut, NoRecordSendsNothingButStillAdvancesTheMarker) {
  World w;
  auto config = w.config();
  EXPECT_EQ(signin::sign_out(config), false);
  EXPECT_EQ(w.logouts(), 0u);
  EXPECT_GT(w.marker(), 0);
}

TEST(SignOut, InvalidItemIsDeletedWithoutARequest) {
  World w;
  // Version 2 is refused by the record reader, so there is no token to send. The item still goes,
  // and the result is false, as if nothing had been stored.
  ASSERT_TRUE(signin::vault_store(w.vault, R"({"v":2,"user_id":"u1","refresh_token":")" + kToken + R"("})"));
  auto config = w.config();
  EXPECT_EQ(signin::sign_out(config), false);
  EXPECT_EQ(w.logouts(), 0u);
  EXPECT_EQ(w.stored(), std::nullopt);
  EXPECT_GT(w.marker(), 0);
}

// Signing out on this machine doesn't depend on the server's answer: for a refusal, a server error
// and no connection alike the result is true, the item is gone and the marker is set.
TEST(SignOut, FailedLogoutChangesNothingBelowIt) {
  for (const int status : {401, 500, 0 /* unreachable */}) {
    SCOPED_TRACE(status);
    World w;
    w.app.reply("POST", "/api/auth/logout", {.status = status == 0 ? 200 : status});
    ASSERT_TRUE(signin::vault_store(w.vault, record_json()));
    // In the unreachable row the request goes to a port where the fake web application doesn't
    // listen, so its prepared reply is never used and it counts 0 logouts.
    auto config = status == 0 ? w.config("https://127.0.0.1:1") : w.config();
    EXPECT_EQ(signin::sign_out(config), true);
    EXPECT_EQ(w.logouts(), status == 0 ? 0u : 1u) << "the web application was asked";
    EXPECT_EQ(w.stored(), std::nullopt);
    EXPECT_GT(w.marker(), 0);
  }
}

TEST(SignOut, TwoInARowGiveTrueThenFalseAndTheMarkerGrowsEachTime) {
  World w;
  ASSERT_TRUE(signin::vault_store(w.vault, record_json()));
  // With the stored value ahead of the clock, the current time would move the marker backwards. It
  // grows by one instead, to 9000000000001 and then 9000000000002, even when the second run finds
  // no record.
  const std::int64_t ahead = 9'000'000'000'000;  // far ahead of the clock
  w.set_marker(ahead);
  auto config = w.config();
  EXPECT_EQ(signin::sign_out(config), true);
  EXPECT_EQ(w.marker(), ahead + 1);
  EXPECT_EQ(signin::sign_out(config), false);
  EXPECT_EQ(w.marker(), ahead + 2);
}

TEST(SignOut, UnwritableMarkerStillSignsOut) {
  World w;
  ASSERT_TRUE(signin::vault_store(w.vault, record_json()));
  // A directory in the marker's place makes writing the file fail, whatever rights the user has.
  std::filesystem::create_directories(w.dir / "signed-out-at");
  auto config = w.config();
  EXPECT_EQ(signin::sign_out(config), true);
  EXPECT_EQ(w.stored(), std::nullopt);
}

TEST(SignOut, HeldLockIsBusyAndTouchesNothing) {
  World w;
  ASSERT_TRUE(signin::vault_store(w.vault, record_json()));
  // This has to come before the lock file is written, since set_marker also creates the directory
  // that file goes into.
  w.set_marker(42);
  std::ofstream(w.dir / "device.lock") << "99999\n";  // a live holder's fresh file
  auto config = w.config();
  // Shortens the wait, which is certain to run out because nobody removes the lock file.
  config.lock_timeout = 300ms;
  EXPECT_EQ(signin::sign_out(config).error(), SignOutError::Busy);
  EXPECT_EQ(w.logouts(), 0u);
  EXPECT_EQ(w.stored(), record_json());
  EXPECT_EQ(w.marker(), 42);
  EXPECT_TRUE(std::filesystem::exists(w.dir / "device.lock"));
}

TEST(SignOut, DirectoryThatCannotBeMadeIsBusy) {
  World w;
  // A plain file as the parent means the directory can't be created. The caller gets the same Busy
  // as for a held lock.
  std::ofstream(w.tmp / "file") << "x";
  auto config = w.config();
  config.dir = w.tmp / "file" / "signin";
  EXPECT_EQ(signin::sign_out(config).error(), SignOutError::Busy);
}

// The two store failures run in a child process: its session bus is either
// nowhere (the read fails) or a relay that the logout request cuts (the read
// works, the delete fails). The parent stores the record and checks the
// store afterwards on the real bus.
struct ChildSetup {
  // getenv returns null for an unset variable, and a std::string must not be built from null, so
  // that case becomes empty text.
  std::string user = std::getenv("VELKO_TEST_VAULT_USER") ? std::getenv("VELKO_TEST_VAULT_USER") : "";
  std::filesystem::path dir = std::getenv("VELKO_TEST_SIGNIN_DIR") ? std::getenv("VELKO_TEST_SIGNIN_DIR") : "";
};

// GoogleTest passes over DISABLED_ tests unless told otherwise, which keeps this one out of normal
// runs: it needs the variables from run_child and the marker 42 written by the parent's SetUp.
TEST(SignOutChild, DISABLED_StoreUnavailableAtTheRead) {
  ChildSetup setup;
  fake::FakeWebApp app;
  signin::SigninConfig config{{kService, setup.user}, setup.dir, signin::kLockTimeout,
                              signin::signin_http_client({app.origin(), app.ca_path()})};
  EXPECT_EQ(signin::sign_out(config).error(), SignOutError::NoVault);
  EXPECT_TRUE(app.requests().empty());
  EXPECT_EQ(signin::read_signed_out_at(setup.dir), 42);
  EXPECT_FALSE(std::filesystem::exists(setup.dir / "device.lock"));
}

TEST(SignOutChild, DISABLED_StoreLostBeforeTheDelete) {
  ChildSetup setup;
  // The relay and the new bus address must be in place before sign_out first uses the store, so
  // that its traffic passes through something the test can cut. The relay is also declared before
  // the web application, whose handler refers to it, and so is destroyed after it.
  signin_test::BusRelay relay(std::getenv("VELKO_TEST_REAL_BUS"), setup.dir.parent_path().string());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", relay.address().c_str(), 1);
  fake::FakeWebApp app;
  // The handler runs while sign_out waits for the reply, after the read and before the delete,
  // which is the one moment where cutting the bus fails only the delete.
  app.serve("POST", "/api/auth/logout", [&relay](const fake::Request&) {
    relay.cut();
    return fake::Reply{.status = 200, .body = "{}"};
  });
  signin::SigninConfig config{{kService, setup.user}, setup.dir, signin::kLockTimeout,
                              signin::signin_http_client({app.origin(), app.ca_path()})};
  EXPECT_EQ(signin::sign_out(config).error(), SignOutError::NoVault);
  EXPECT_EQ(app.requests_to("/api/auth/logout").size(), 1u) << "the web application was asked";
  // Still the parent's value: the marker advances only once the item has been deleted.
  EXPECT_EQ(signin::read_signed_out_at(setup.dir), 42);
  EXPECT_FALSE(std::filesystem::exists(setup.dir / "device.lock"));
}

class SignOutStoreFailure : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(signin::vault_store(vault_, record_json()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "signed-out-at") << "42\n";
  }
  void TearDown() override { (void)signin::vault_delete(vault_); }
  // Starts this test program again for a single test and gives its exit code, 0 when the child's
  // expectations held. The child gets the given bus as its session bus and the real one under a
  // separate name, from which it can build the relay.
  int run_child(const std::string& test, const std::string& bus) {
    return signin_test::run_self_as_child(
        test, {{"VELKO_TEST_VAULT_USER", vault_.user},
               {"VELKO_TEST_SIGNIN_DIR", dir_.string()},
               {"VELKO_TEST_REAL_BUS", std::getenv("DBUS_SESSION_BUS_ADDRESS")},
               {"DBUS_SESSION_BUS_ADDRESS", bus}});
  }
  signin_test::TempDir tmp_;
  signin::VaultParams vault_{kService, unique_user()};
  std::filesystem::path dir_ = tmp_ / "signin";
};

TEST_F(SignOutStoreFailure, AtTheReadNothingIsAskedOrChanged) {
  EXPECT_EQ(run_child("SignOutChild.DISABLED_StoreUnavailableAtTheRead", "unix:path=/nonexistent/velko-no-bus"), 0);
  // Read by the parent over the real bus, as the child had no way to reach the store.
  EXPECT_EQ(signin::vault_read(vault_).value(), record_json());
}

TEST_F(SignOutStoreFailure, AtTheDeleteTheItemAndMarkerStay) {
  // The relay in the child connects to this address, so the test can't work without a session bus.
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside tools/test-session";
  EXPECT_EQ(run_child("SignOutChild.DISABLED_StoreLostBeforeTheDelete", "unix:path=/nonexistent/set-by-child"), 0);
  EXPECT_EQ(signin::vault_read(vault_).value(), record_json());
}

}  // namespace
