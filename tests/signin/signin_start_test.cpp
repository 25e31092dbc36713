// The sign-in start at launch against the session's real Secret Service and
// the fake web application: every outcome, with its one log line and what
// it leaves in the credential store.
#include <velko_signin/signin_start.h>

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

#include <shared_signin/shared_record.h>
#include <velko_signin/signout_epoch.h>

#include "child_process.h"
#include "signin_test_world.h"

namespace {

using namespace std::chrono_literals;
using namespace signin_app_test;

const std::string kStart = "https://app.velko.ir/app/computers?x=1";

using SigninStart = WorldTest;

enum class Left { unchanged, deleted, rotated };

struct StartCase {
  const char* name;
  std::optional<std::string> stored;
  std::optional<fake::Reply> refresh;
  std::optional<fake::Reply> ticket;
  const char* line;  // after "[velko-signin] start: "
  Left left;
};

fake::Reply json(int status, std::string body) { return {.status = status, .body = std::move(body)}; }

const fake::Reply kRefreshed = json(200, R"({"token":"access-1","refreshToken":")" + kNewToken + R"("})");
const fake::Reply kTicketReply = json(200, R"({"ticket":")" + kTicket + R"("})");

class SigninStartOutcome : public SigninStart, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SigninStartOutcome, OneLineAndWhatTheStoreHolds) {
  const StartCase& c = GetParam();
  if (c.stored) w.store(*c.stored);
  if (c.refresh) w.app.reply("POST", "/api/auth/refresh", *c.refresh);
  if (c.ticket) w.app.reply("POST", "/api/sso/ticket", *c.ticket);

  StderrCapture log;
  const std::string address = velko::start_shared_signin(kStart);
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string("[velko-signin] start: ") + c.line});
  EXPECT_FALSE(std::filesystem::exists(w.dir / "device.lock"));

  const bool success = c.left == Left::rotated && c.ticket && c.ticket->status == 200;
  if (success) {
    EXPECT_EQ(address, w.app.origin() + "/api/sso/session?ticket=" + kTicket + "&next=%2Fapp%2Fcomputers%3Fx%3D1");
  } else {
    EXPECT_EQ(address, kStart);
  }

  const auto left = w.stored();
  switch (c.left) {
    case Left::unchanged: EXPECT_EQ(left, c.stored); break;
    case Left::deleted: EXPECT_EQ(left, std::nullopt); break;
    case Left::rotated: {
      ASSERT_TRUE(left.has_value());
      auto record = signin::SharedRecord::from_json(*left);
      ASSERT_TRUE(record.has_value()) << *left;
      EXPECT_EQ(record->user_id(), "u1");
      EXPECT_EQ(record->refresh_token(), kNewToken);
      break;
    }
  }

  // The refresh carries the stored token; the ticket the fresh access token.
  const auto refreshes = w.app.requests_to("/api/auth/refresh");
  const auto tickets = w.app.requests_to("/api/sso/ticket");
  if (c.refresh) {
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].body, R"({"refreshToken":")" + kToken + R"("})");
  } else {
    EXPECT_TRUE(refreshes.empty());
  }
  if (c.ticket) {
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].header("Authorization"), "Bearer access-1");
  } else {
    EXPECT_TRUE(tickets.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SigninStartOutcome,
    ::testing::Values(
        StartCase{"NoRecord", std::nullopt, std::nullopt, std::nullopt, "own sign-in (no-record)", Left::unchanged},
        StartCase{"InvalidRecordIsKept", "not a record", std::nullopt, std::nullopt, "own sign-in (no-record)",
                  Left::unchanged},
        StartCase{"RefreshRefused", record_json(), json(401, "{}"), std::nullopt, "own sign-in (refused)",
                  Left::deleted},
        StartCase{"RefreshServerError", record_json(), json(500, "{}"), std::nullopt, "own sign-in (offline)",
                  Left::unchanged},
        StartCase{"RefreshTokenNotAString", record_json(), json(200, R"({"token":"a","refreshToken":7})"),
                  std::nullopt, "own sign-in (offline)", Left::unchanged},
        StartCase{"RotatedTokenTooShort", record_json(), json(200, R"({"token":"a","refreshToken":"short"})"),
                  std::nullopt, "own sign-in (no-vault)", Left::unchanged},
        StartCase{"TicketRefusedDeletesTheRotatedRecord", record_json(), kRefreshed, json(403, "{}"),
                  "own sign-in (refused)", Left::deleted},
        StartCase{"TicketFailsAndTheRotatedRecordStays", record_json(), kRefreshed, json(502, "{}"),
                  "own sign-in (offline)", Left::rotated},
        StartCase{"Success", record_json(), kRefreshed, kTicketReply,
                  "shared session \xE2\x86\x92 ticket hand-off", Left::rotated}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SigninStart, OffTouchesNothing) {
  for (const char* value : {"0", " 0 ", "0\n"}) {
    w.env.set("VELKO_SHARED_SIGNIN", value);
    w.store(record_json());
    w.app.reply("POST", "/api/auth/refresh", kRefreshed);
    StderrCapture log;
    EXPECT_EQ(velko::start_shared_signin(kStart), kStart);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[velko-signin] start: off"});
    EXPECT_FALSE(std::filesystem::exists(w.dir)) << "a lock was taken";
    EXPECT_TRUE(w.app.requests().empty());
    EXPECT_EQ(w.stored(), record_json());
  }
}

std::int64_t mono_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TEST_F(SigninStart, LockHeldByAnotherProcessIsBusyButTheMarkerIsTaken) {
  w.store(record_json());
  w.set_marker(123456);
  const auto log_path = w.tmp / "contender.log";
  ::close(::open(log_path.c_str(), O_CREAT | O_WRONLY, 0600));
  const pid_t holder = signin_test::spawn(
      {LOCK_CONTENDER, w.dir.string(), "1000", "8000", std::to_string(mono_ns()), log_path.string()}, {});
  // Wait until the other process holds the lock.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(log_path);
    std::string first;
    if (std::getline(in, first) && first.starts_with("A ")) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(w.dir / "device.lock"));

  StderrCapture log;
  EXPECT_EQ(velko::start_shared_signin(kStart), kStart);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[velko-signin] start: own sign-in (busy)"});
  EXPECT_EQ(velko::last_seen_signout_epoch(), 123456);
  EXPECT_TRUE(w.app.requests().empty());
  EXPECT_EQ(w.stored(), record_json());
  EXPECT_EQ(signin_test::wait_exit(holder), 0);
}

// Runs only as a child whose session bus leads nowhere.
TEST_F(SigninStart, DISABLED_WithoutASecretServiceIsNoVault) {
  StderrCapture log;
  EXPECT_EQ(velko::start_shared_signin(kStart), kStart);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[velko-signin] start: own sign-in (no-vault)"});
  EXPECT_TRUE(w.app.requests().empty());
}

TEST(SigninStartWithoutService, NoSecretServiceOnTheBusIsNoVault) {
  EXPECT_EQ(signin_test::run_self_as_child("SigninStart.DISABLED_WithoutASecretServiceIsNoVault",
                                           {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velko-no-bus"}}),
            0);
}

}  // namespace
