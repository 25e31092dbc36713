// The blocking jobs of the sign-in commands against the session's real
// Secret Service and the fake web application: every error word, the record
// they store, and their one log line.
#include <velko_signin/signin_jobs.h>

#include <gtest/gtest.h>

#include <shared_signin/shared_record.h>
#include <shared_signin/signed_out_marker.h>

#include "signin_test_world.h"

namespace {

using namespace signin_app_test;
using velko::SigninJobResult;

using SigninJobs = WorldTest;

fake::Reply json(int status, std::string body) { return {.status = status, .body = std::move(body)}; }

const fake::Reply kTicketReply = json(200, R"({"ticket":")" + kTicket + R"("})");
const fake::Reply kSession =
    json(200, R"({"user":{"id":"user-9"},"token":"access-2","refreshToken":")" + kNewToken + R"("})");

struct JobCase {
  const char* name;
  bool mint;  // else adopt
  std::string text;
  std::optional<fake::Reply> ticket;   // mint only
  std::optional<fake::Reply> session;
  const char* word;  // nullptr: success
};

class SessionJob : public SigninJobs, public ::testing::WithParamInterface<JobCase> {};

TEST_P(SessionJob, AnswersItsWordLogsOnceAndStoresOnlyOnSuccess) {
  const JobCase& c = GetParam();
  w.store(record_json());
  if (c.ticket) w.app.reply("POST", "/api/sso/ticket", *c.ticket);
  if (c.session) w.app.reply("POST", "/api/sso/client-session", *c.session);

  StderrCapture log;
  const SigninJobResult result =
      c.mint ? velko::run_mint_job(w.dir, c.text) : velko::run_adopt_job(w.dir, c.text);
  const std::string topic = c.mint ? "mint: " : "adopt: ";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[velko-signin] " + topic +
                                                  (c.word ? c.word : "shared record written")});
  EXPECT_FALSE(std::filesystem::exists(w.dir / "device.lock"));
  if (c.word == nullptr) {
    EXPECT_EQ(result, SigninJobResult(true));
    auto record = signin::SharedRecord::from_json(w.stored().value_or(""));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->user_id(), "user-9");
    EXPECT_EQ(record->refresh_token(), kNewToken);
  } else {
    EXPECT_EQ(result, SigninJobResult(std::unexpected(std::string(c.word))));
    EXPECT_EQ(w.stored(), record_json());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionJob,
    ::testing::Values(
        JobCase{"MintSuccess", true, "access-token", kTicketReply, kSession, nullptr},
        JobCase{"AdoptSuccess", false, kTicket, std::nullopt, kSession, nullptr},
        JobCase{"MintBlankToken", true, " \n\t\u2003", std::nullopt, std::nullopt, "bad-token"},
        JobCase{"AdoptBlankTicket", false, "", std::nullopt, std::nullopt, "bad-ticket"},
        JobCase{"MintTicketRefused", true, "access-token", json(401, "{}"), std::nullopt, "refused"},
        JobCase{"MintTicketServerError", true, "access-token", json(503, "{}"), std::nullopt, "unavailable"},
        JobCase{"AdoptSessionRefused", false, kTicket, std::nullopt, json(403, "{}"), "refused"},
        JobCase{"AdoptNotScripted", false, kTicket, std::nullopt, std::nullopt, "unavailable"},
        JobCase{"AdoptEmptyUserId", false, kTicket, std::nullopt,
                json(200, R"({"user":{"id":""},"token":"a","refreshToken":")" + kNewToken + R"("})"), "bad-reply"},
        JobCase{"AdoptNotJson", false, kTicket, std::nullopt, json(200, "not json"), "bad-reply"},
        JobCase{"MintRefreshToken15Bytes", true, "access-token", kTicketReply,
                json(200, R"({"user":{"id":"u2"},"token":"a","refreshToken":"123456789012345"})"), "no-vault"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SigninJobs, BlankTokenTakesNoLockAndSendsNothing) {
  StderrCapture log;
  EXPECT_FALSE(velko::run_mint_job(w.dir, "   "));
  EXPECT_FALSE(std::filesystem::exists(w.dir));
  EXPECT_TRUE(w.app.requests().empty());
}

TEST_F(SigninJobs, MintSendsTheAccessTokenAndTicketExactlyAsGiven) {
  w.app.reply("POST", "/api/sso/ticket", kTicketReply);
  w.app.reply("POST", "/api/sso/client-session", kSession);
  StderrCapture log;
  EXPECT_EQ(velko::run_mint_job(w.dir, " access-token "), SigninJobResult(true));
  const auto tickets = w.app.requests_to("/api/sso/ticket");
  ASSERT_EQ(tickets.size(), 1u);
  // The server drops the header value's trailing white space; the leading
  // one shows that the token went out untrimmed.
  EXPECT_TRUE(tickets[0].header("Authorization").value_or("").starts_with("Bearer  access-token"))
      << tickets[0].header("Authorization").value_or("");
  EXPECT_EQ(w.app.requests_to("/api/sso/client-session").at(0).body, R"({"ticket":")" + kTicket + R"("})");
}

TEST_F(SigninJobs, ABusyLockIsBusy) {
  w.store(record_json());
  std::filesystem::create_directories(w.dir);
  std::ofstream(w.dir / "device.lock") << "1\n";  // a fresh lock of somebody else
  for (bool mint : {true, false}) {
    StderrCapture log;
    const auto result = mint ? velko::run_mint_job(w.dir, "a") : velko::run_adopt_job(w.dir, kTicket);
    EXPECT_EQ(result, SigninJobResult(std::unexpected(std::string("busy"))));
    EXPECT_EQ(log.lines().size(), 1u);
  }
  StderrCapture log;
  EXPECT_EQ(velko::run_forget_job(w.dir), SigninJobResult(std::unexpected(std::string("busy"))));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[velko-signin] forget: busy"});
  EXPECT_EQ(w.stored(), record_json());
}

TEST_F(SigninJobs, ForgetRemovesTheRecordAndAdvancesTheMarker) {
  w.app.reply("POST", "/api/auth/logout", json(200, "{}"));
  struct Row {
    bool stored;
    bool answer;
    const char* line;
  };
  for (const Row row : {Row{true, true, "forget: record removed"}, Row{false, false, "forget: no record"}}) {
    if (row.stored) w.store(record_json());
    w.set_marker(1000);
    StderrCapture log;
    EXPECT_EQ(velko::run_forget_job(w.dir), SigninJobResult(row.answer));
    EXPECT_EQ(log.lines(), std::vector<std::string>{std::string("[velko-signin] ") + row.line});
    EXPECT_EQ(w.stored(), std::nullopt);
    EXPECT_GT(signin::read_signed_out_at(w.dir), 1000);
  }
  EXPECT_EQ(w.app.requests_to("/api/auth/logout").size(), 1u);
}

}  // namespace
