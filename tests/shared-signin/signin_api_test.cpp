// The sign-in API requests against the fake web application over real
// HTTPS: every status and body case, the bytes on the wire, the headers,
// stalled servers, an unreachable host, redirects and the proxy.
#include "shared_signin/signin_api.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "env_guard.h"
#include "fake_webapp.h"
#include "velko/build_settings.h"

namespace {

using namespace std::chrono_literals;
using signin::NetError;
using Clock = std::chrono::steady_clock;

// Sixteen characters is the shortest ticket the cases below accept; the same letter fifteen times
// is turned down.
const std::string kTicket16 = "TTTTTTTTTTTTTTTT";

// GoogleTest builds a new fixture for each test, so the replies and the recorded requests of one
// test do not reach another. The clients are locals of the test bodies and are gone before the
// server member is destroyed.
class SigninApi : public testing::Test {
 protected:
  // The server's own CA file is passed along because its certificate is not accepted with the
  // system CAs alone, as UntrustedCertificateIsTransport shows.
  signin::HttpClient client() { return signin::signin_http_client({app_.origin(), app_.ca_path()}); }
  // Calling this again for the same path replaces the earlier reply, which lets one test step
  // through several answers.
  void answer(const std::string& path, int status, std::string body) {
    app_.reply("POST", path, {.status = status, .body = std::move(body)});
  }
  fake::FakeWebApp app_;
};

struct MintCase {
  const char* name;
  int status;
  std::string body;
  std::optional<NetError> error;  // nullopt: the ticket
};

// The parameter comes from WithParamInterface because SigninApi already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class MintTicket : public SigninApi, public testing::WithParamInterface<MintCase> {};

TEST_P(MintTicket, MapsStatusAndBody) {
  const auto& c = GetParam();
  answer("/api/sso/ticket", c.status, c.body);
  auto http = client();
  const auto result = signin::mint_ticket(http, "acc");
  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
  } else {
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a ticket.
    ASSERT_TRUE(result) << static_cast<int>(result.error());
    EXPECT_EQ(*result, kTicket16);
  }
}

// The status is judged before the body: 401 and 500 fail although they carry a good ticket. 401
// and 403 give Refused, the other statuses outside 2xx give Transport, and a 2xx reply with an
// unusable body gives BadResponse. The NUL cases pass explicit lengths because a plain literal
// would end at the NUL and quietly repeat the good ticket; they catch a parser that stops at the
// first NUL.
INSTANTIATE_TEST_SUITE_P(
    Replies, MintTicket,
    testing::Values(MintCase{"ticket_16", 200, R"({"ticket":")" + kTicket16 + R"("})", std::nullopt},
                    MintCase{"other_members_and_space", 201, " {\"x\":1,\"ticket\":\"" + kTicket16 + "\"}\n",
                             std::nullopt},
                    MintCase{"ticket_15", 200, R"({"ticket":"TTTTTTTTTTTTTTT"})", NetError::BadResponse},
                    MintCase{"ticket_number", 200, R"({"ticket":1234567890123456789})", NetError::BadResponse},
                    MintCase{"no_ticket", 200, R"({"Ticket":"TTTTTTTTTTTTTTTT"})", NetError::BadResponse},
                    MintCase{"null", 200, "null", NetError::BadResponse},
                    MintCase{"array", 200, "[]", NetError::BadResponse},
                    MintCase{"empty_body", 200, "", NetError::BadResponse},
                    MintCase{"not_json", 200, "<html>", NetError::BadResponse},
                    MintCase{"two_values", 200, "{} {}", NetError::BadResponse},
                    MintCase{"byte_order_mark", 200, "\xEF\xBB\xBF{\"ticket\":\"" + kTicket16 + "\"}",
                             NetError::BadResponse},
                    MintCase{"nul_then_junk", 200, R"({"ticket":")" + kTicket16 + R"("})" + std::string("\0junk", 5),
                             NetError::BadResponse},
                    MintCase{"nul_at_the_end", 200, R"({"ticket":")" + kTicket16 + R"("})" + std::string(1, '\0'),
                             NetError::BadResponse},
                    MintCase{"no_content", 204, "", NetError::BadResponse},
                    MintCase{"unauthorized", 401, R"({"ticket":")" + kTicket16 + R"("})", NetError::Refused},
                    MintCase{"forbidden", 403, "", NetError::Refused},
                    MintCase{"not_found", 404, "", NetError::Transport},
                    MintCase{"too_many", 429, "", NetError::Transport},
                    MintCase{"server_error", 500, R"({"ticket":")" + kTicket16 + R"("})", NetError::Transport},
                    MintCase{"redirect_without_location", 302, "", NetError::Transport}),
    [](const auto& info) { return std::string(info.param.name); });

struct RedeemCase {
  const char* name;
  std::string body;
  bool ok;
};

class RedeemTicket : public SigninApi, public testing::WithParamInterface<RedeemCase> {};

// The status stays 200 throughout, so a failure can come only from the body and must be
// BadResponse.
TEST_P(RedeemTicket, NeedsUserIdTokenAndRefreshToken) {
  answer("/api/sso/client-session", 200, GetParam().body);
  auto http = client();
  const auto result = signin::redeem_ticket(http, kTicket16);
  ASSERT_EQ(result.has_value(), GetParam().ok);
  if (!result) {
    EXPECT_EQ(result.error(), NetError::BadResponse);
  }
}

// Both tokens must be present but may be empty, whereas an empty user id is rejected. A numeric id
// is not converted to text.
INSTANTIATE_TEST_SUITE_P(
    Replies, RedeemTicket,
    testing::Values(RedeemCase{"complete", R"({"user":{"id":"u1"},"token":"a","refreshToken":"r"})", true},
                    RedeemCase{"empty_token", R"({"user":{"id":"u1"},"token":"","refreshToken":""})", true},
                    RedeemCase{"no_user", R"({"token":"a","refreshToken":"r"})", false},
                    RedeemCase{"user_not_object", R"({"user":"u1","token":"a","refreshToken":"r"})", false},
                    RedeemCase{"empty_id", R"({"user":{"id":""},"token":"a","refreshToken":"r"})", false},
                    RedeemCase{"numeric_id", R"({"user":{"id":7},"token":"a","refreshToken":"r"})", false},
                    RedeemCase{"no_refresh_token", R"({"user":{"id":"u1"},"token":"a"})", false},
                    RedeemCase{"no_token", R"({"user":{"id":"u1"},"refreshToken":"r"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SigninApi, RedeemReturnsTheThreeTextsAsSent) {
  answer("/api/sso/client-session", 200, R"({"user":{"id":"u-1","name":"x"},"token":"acc\u00e9","refreshToken":"ref"})");
  auto http = client();
  const auto result = signin::redeem_ticket(http, "tick");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->user_id, "u-1");
  EXPECT_EQ(result->access_token, "acc\xc3\xa9");
  EXPECT_EQ(result->refresh_token, "ref");
}

TEST_F(SigninApi, RefreshReturnsBothStringsUnchanged) {
  // The \t and \n are JSON escapes here and turn into a real tab and newline when parsed. Trimming
  // either token would alter it and break the comparison below.
  answer("/api/auth/refresh", 200, R"({"token":"  a b  ","refreshToken":"\tr\n"})");
  auto http = client();
  const auto result = signin::refresh_session(http, "old");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->access_token, "  a b  ");
  EXPECT_EQ(result->refresh_token, "\tr\n");

  // A refresh token of the wrong type fails the whole reply, even though the access token beside
  // it is fine.
  answer("/api/auth/refresh", 200, R"({"token":"a","refreshToken":5})");
  EXPECT_EQ(signin::refresh_session(http, "old").error(), NetError::BadResponse);
  answer("/api/auth/refresh", 401, "");
  EXPECT_EQ(signin::refresh_session(http, "old").error(), NetError::Refused);
}

// The four calls are made in the same order as the expected list, since request and expectation
// are matched by index.
TEST_F(SigninApi, RequestsOnTheWire) {
  answer("/api/sso/ticket", 200, R"({"ticket":")" + kTicket16 + R"("})");
  answer("/api/sso/client-session", 200, R"({"user":{"id":"u1"},"token":"a","refreshToken":"r"})");
  answer("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})");
  answer("/api/auth/logout", 200, "{}");
  auto http = client();
  ASSERT_TRUE(signin::mint_ticket(http, "acc-token"));
  // The quote inside the ticket must be escaped in the body; pasted in as it is, it would end the
  // JSON string early.
  ASSERT_TRUE(signin::redeem_ticket(http, "tick\"et"));
  ASSERT_TRUE(signin::refresh_session(http, "ref/tok=="));
  signin::logout_everywhere(http, "ref/tok==");

  const auto seen = app_.requests();
  // Must stop the test on a mismatch, because the loop below indexes the recorded requests up to
  // the length of the expected list.
  ASSERT_EQ(seen.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/api/sso/ticket", R"({"panel":"qiro-desktop"})"},
      {"/api/sso/client-session", R"({"ticket":"tick\"et"})"},
      {"/api/auth/refresh", R"({"refreshToken":"ref/tok=="})"},
      {"/api/auth/logout", R"({"everywhere":true,"refreshToken":"ref/tok=="})"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].target, expected[i].first) << "no query string";
    EXPECT_EQ(seen[i].body, expected[i].second);
    EXPECT_EQ(seen[i].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[i].header("User-Agent"), "VelkoDesktop-Signin/0.1.0");
    // curl can add "Expect: 100-continue" to a POST by itself and then wait for the server's
    // go-ahead before sending the body.
    EXPECT_EQ(seen[i].header("Expect"), std::nullopt);
    // Only the ticket request identifies itself with a bearer token; the other three carry their
    // ticket or refresh token in the body.
    EXPECT_EQ(seen[i].header("Authorization"), i == 0 ? std::optional<std::string>("Bearer acc-token") : std::nullopt);
  }
}

TEST_F(SigninApi, LongRefreshTokenGoesOutWhole) {
  const std::string token(4096, 'R');
  answer("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})");
  auto http = client();
  ASSERT_TRUE(signin::refresh_session(http, token));
  // The body is 17 bytes of JSON before the token, the 4096 of the token and 2 after it, 4115 in
  // all; a token cut short anywhere would show here.
  EXPECT_EQ(app_.requests().back().body, R"({"refreshToken":")" + token + R"("})");
}

TEST_F(SigninApi, AccessTokenThatIsNoHeaderValueIsNeverSent) {
  answer("/api/sso/ticket", 200, R"({"ticket":")" + kTicket16 + R"("})");
  auto http = client();
  // A line feed or carriage return would end the header line and let the rest of the token pass as
  // another header, and a NUL would cut a C string short. The explicit length of 3 keeps that NUL
  // in the test value, and the split literal keeps the b out of the hex escape.
  for (const std::string& bad : std::vector<std::string>{"a\nb", "a\rb", std::string("a\0b", 3), "a\x7f" "b"})
    EXPECT_EQ(signin::mint_ticket(http, bad).error(), NetError::Transport);
  // The error is the same as for a failed connection, so the empty request list is what proves
  // that nothing was sent.
  EXPECT_TRUE(app_.requests().empty());
  // The check must not go too far: a tab and bytes above 0x7F are still accepted, and the same
  // client works after the refusals.
  EXPECT_TRUE(signin::mint_ticket(http, "tab\tand \xc3\xa9 are fine"));
}

TEST_F(SigninApi, TextThatIsNotUtf8CannotBeSentAsJson) {
  auto http = client();
  // The byte 0xFF cannot occur in UTF-8, so no valid JSON body can be built from this ticket and
  // the call fails before any request.
  EXPECT_EQ(signin::redeem_ticket(http, "bad\xff").error(), NetError::Transport);
  EXPECT_TRUE(app_.requests().empty());
}

TEST_F(SigninApi, StatusOtherThan2xxIsAnsweredWithoutReadingTheBody) {
  // A body that would take 30 s: the answer comes with the head.
  app_.reply("POST", "/api/sso/ticket", {.status = 500, .body = "xxxxxxxx", .body_stall = 30s});
  auto http = client();
  const auto t0 = Clock::now();
  EXPECT_EQ(signin::mint_ticket(http, "acc").error(), NetError::Transport);
  // Five seconds is below both the 8 s request timeout and the 30 s stall, so passing means the
  // body was not waited for.
  EXPECT_LT(Clock::now() - t0, 5s);
}

TEST_F(SigninApi, ServerStalledBeforeTheHeadIsTransportAfterTheRequestTimeout) {
  app_.reply("POST", "/api/sso/ticket", {.status = 200, .body = "{}", .head_delay = 30s});
  auto http = client();
  const auto t0 = Clock::now();
  EXPECT_EQ(signin::mint_ticket(http, "acc").error(), NetError::Transport);
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, 8s);
  // With 600 ms to spare above the 8 s timeout, a wait that ran on to the ninth second would fail.
  EXPECT_LT(took, 8600ms);
}

TEST_F(SigninApi, ServerStalledInTheBodyIsBadResponseAfterAnotherTimeout) {
  app_.reply("POST", "/api/sso/ticket",
             {.status = 200, .body = R"({"ticket":")" + kTicket16 + R"("})", .head_delay = 2s, .body_stall = 30s});
  auto http = client();
  const auto t0 = Clock::now();
  // The head came in time with a 200, so the stall counts as an unusable body and not as a
  // transport failure.
  EXPECT_EQ(signin::mint_ticket(http, "acc").error(), NetError::BadResponse);
  const auto took = Clock::now() - t0;
  // 2 s to the head, then the body's own 8 s.
  EXPECT_GE(took, 10s);
  // The two bounds also tell the timeouts apart: one 8 s limit over the whole exchange would end
  // at 8 s and miss the lower bound.
  EXPECT_LT(took, 10600ms);
}

// The request timeout ends a stalled exchange on time, not at the next
// whole second: a client with a timeout that is no whole number of seconds,
// before the head and in the body.
TEST_F(SigninApi, TimeoutsEndAStallOnTime) {
  // Rounded to whole seconds this would become 1 s or 2 s. For the stall before the head the
  // accepted window is 1300 to 1650 ms, so both would fail.
  constexpr auto kTimeout = 1300ms;
  struct Stall {
    const char* name;
    fake::Reply reply;
    std::chrono::milliseconds expected;  // from the start of the request
  };
  const std::string body = R"({"ticket":")" + kTicket16 + R"("})";
  const Stall stalls[] = {
      {"before_the_head", {.status = 200, .body = body, .head_delay = 30s}, kTimeout},
      {"in_the_body", {.status = 200, .body = body, .head_delay = 400ms, .body_stall = 30s}, 400ms + kTimeout},
  };
  // Built directly, because signin_http_client sets its own 8 s request timeout. The same client
  // serves both rows, so it must still work after a stalled exchange.
  signin::HttpClient http({app_.origin(), app_.ca_path()}, {4s, kTimeout, "t"});
  for (const auto& stall : stalls) {
    SCOPED_TRACE(stall.name);
    app_.reply("POST", "/api/sso/ticket", stall.reply);
    const auto t0 = Clock::now();
    // Only failure is checked, since the two rows end in different errors: Transport before the
    // head, BadResponse in the body.
    EXPECT_FALSE(signin::mint_ticket(http, "acc"));
    const auto took = Clock::now() - t0;
    EXPECT_GE(took, stall.expected);
    EXPECT_LT(took, stall.expected + 350ms);
  }
}

// Binding to port 0 lets the kernel pick a free port, getsockname reads it back, and closing the
// socket leaves nobody listening there. A connection to it is then refused at once instead of
// running into a timeout.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST(SigninApiOffline, UnreachableHostIsTransportAndLogoutReturns) {
  auto http = signin::signin_http_client({"https://127.0.0.1:" + std::to_string(closed_port()), std::nullopt});
  EXPECT_EQ(signin::mint_ticket(http, "acc").error(), NetError::Transport);
  EXPECT_EQ(signin::redeem_ticket(http, "t").error(), NetError::Transport);
  EXPECT_EQ(signin::refresh_session(http, "r").error(), NetError::Transport);
  // There is no result to check: the call passes by coming back without throwing.
  signin::logout_everywhere(http, "r");
}

TEST_F(SigninApi, UntrustedCertificateIsTransport) {
  answer("/api/sso/ticket", 200, R"({"ticket":")" + kTicket16 + R"("})");
  auto http = signin::signin_http_client({app_.origin(), std::nullopt});  // system CAs only
  EXPECT_EQ(signin::mint_ticket(http, "acc").error(), NetError::Transport);
  // The TLS handshake fails before any HTTP is sent, so the access token has not left the client.
  EXPECT_TRUE(app_.requests().empty());
}

TEST_F(SigninApi, LogoutReturnsAtTheHeadWhateverTheStatus) {
  auto http = client();
  for (const int status : {200, 401, 500}) {
    app_.reply("POST", "/api/auth/logout", {.status = status, .body = "xxxxxxxx", .body_stall = 30s});
    const auto t0 = Clock::now();
    signin::logout_everywhere(http, "r");
    // The body stalls for 30 s, so returning within 5 s shows that the call did not wait for it.
    EXPECT_LT(Clock::now() - t0, 5s) << status;
  }
  // Confirms that the quick returns came from requests that were really sent, one for each status.
  EXPECT_EQ(app_.requests_to("/api/auth/logout").size(), 3u);
}

// A plain TCP listener on loopback that never answers: whether anybody
// connected to it is all it tells.
class PlainListener {
 public:
  PlainListener() {
    // Non-blocking, so that was_connected() can ask for a waiting connection and get an answer at
    // once when there is none.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is 0 for bind, so the kernel chooses one and getsockname writes it back
    // into addr. listen comes before any client runs, which lets a connection queue up without a
    // thread accepting it.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("no plain listener");
    port_ = ntohs(addr.sin_port);
  }
  ~PlainListener() { ::close(fd_); }
  // A copy would hold the same descriptor, and both destructors would close it.
  PlainListener(const PlainListener&) = delete;
  PlainListener& operator=(const PlainListener&) = delete;
  [[nodiscard]] std::uint16_t port() const { return port_; }
  // A connection made (and perhaps closed again) waits in the backlog.
  [[nodiscard]] bool was_connected() const {
    // Each call takes one connection off the queue, so asking again reports on the next one and
    // not on the same one.
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) return false;
    ::close(peer);
    return true;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(SigninApi, RedirectsStayOnHttpsAndKeepTheTokenAtTheOrigin) {
  const PlainListener plain;
  const std::string same_host = app_.origin() + "/api/sso/ticket2";
  // The same server and port under another host name, which is enough for the redirect to count as
  // leaving the origin.
  const std::string other_host = "https://localhost:" + std::to_string(app_.port()) + "/api/sso/ticket3";
  // A followed redirect to plain http would send the request, tokens and all,
  // in clear text.
  const std::string plain_http = "http://127.0.0.1:" + std::to_string(plain.port()) + "/api/sso/ticket4";
  const std::string ticket = R"({"ticket":")" + kTicket16 + R"("})";
  app_.reply("POST", "/api/sso/ticket2", {.status = 200, .body = ticket});
  app_.reply("POST", "/api/sso/ticket3", {.status = 200, .body = ticket});
  auto http = client();

  // A 307 keeps the method and the body, so the POST has to arrive again in full at the new
  // address.
  app_.reply("POST", "/api/sso/ticket", {.status = 307, .headers = {{"Location", same_host}}});
  ASSERT_TRUE(signin::mint_ticket(http, "acc"));
  EXPECT_EQ(app_.requests().back().header("Authorization"), "Bearer acc");
  EXPECT_EQ(app_.requests().back().body, R"({"panel":"qiro-desktop"})");

  app_.reply("POST", "/api/sso/ticket", {.status = 307, .headers = {{"Location", other_host}}});
  ASSERT_TRUE(signin::mint_ticket(http, "acc"));
  EXPECT_EQ(app_.requests().back().path, "/api/sso/ticket3");
  EXPECT_EQ(app_.requests().back().header("Authorization"), std::nullopt) << "token sent to another host";

  // Drops the earlier requests so that the count at the end covers this exchange alone.
  app_.clear_requests();
  app_.reply("POST", "/api/sso/ticket", {.status = 307, .headers = {{"Location", plain_http}}});
  const auto refused = signin::mint_ticket(http, "acc");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), NetError::Transport);
  EXPECT_FALSE(plain.was_connected()) << "the plain-http redirect was followed";
  // The single request is the one that was answered with the redirect.
  EXPECT_EQ(app_.requests().size(), 1u);
}

TEST_F(SigninApi, ProxyVariablesRouteTheRealHost) {
  signin_test::EnvGuard env;
  // Set before the client is built. The other spellings and the exclusion lists are removed
  // because curl reads them too, and a value from the developer's own environment could choose
  // another proxy or bypass this one.
  env.set("https_proxy", app_.proxy_url());
  env.unset("HTTPS_PROXY");
  env.unset("ALL_PROXY");
  env.unset("all_proxy");
  env.unset("NO_PROXY");
  env.unset("no_proxy");
  answer("/api/sso/ticket", 200, R"({"ticket":")" + kTicket16 + R"("})");
  auto http = signin::signin_http_client({"https://" + std::string(velko::kAppHost), app_.ca_path()});
  ASSERT_TRUE(signin::mint_ticket(http, "acc"));
  EXPECT_EQ(app_.requests().back().header("Host"), std::string(velko::kAppHost));
  // The origin names no port, so the proxy is asked for the HTTPS default, 443.
  EXPECT_EQ(app_.proxy_targets().back(), std::string(velko::kAppHost) + ":443");
}

// Options that curl refuses (here a User-Agent longer than curl takes any
// text) leave the plain default client: it carries none of them, sends no
// User-Agent, and follows no redirect, so none can take a request to plain
// http.
TEST_F(SigninApi, ClientWhoseOptionsCurlRefusesIsThePlainDefault) {
  // One character over curl's limit of 8,000,000 for a string option.
  signin::HttpClient http({app_.origin(), app_.ca_path()}, {4s, 8s, std::string(8'000'001, 'u')});
  // The settings reported are those in force, not those asked for: no connect timeout, and 30 s in
  // place of the 8 s passed in.
  EXPECT_EQ(http.settings().connect_timeout, std::nullopt);
  EXPECT_EQ(http.settings().request_timeout, 30s);
  EXPECT_EQ(http.settings().user_agent, std::nullopt);

  answer("/api/sso/ticket", 200, R"({"ticket":")" + kTicket16 + R"("})");
  // The endpoint survives the fallback: without the CA file from it the handshake with the fake
  // server would fail.
  ASSERT_TRUE(signin::mint_ticket(http, "acc"));
  EXPECT_EQ(app_.requests().back().header("User-Agent"), std::nullopt);
  EXPECT_EQ(app_.requests().back().header("Authorization"), "Bearer acc");

  app_.clear_requests();
  app_.reply("POST", "/api/sso/ticket", {.status = 307, .headers = {{"Location", app_.origin() + "/api/sso/t2"}}});
  // The second address holds a valid ticket, so a followed redirect would turn up as a success and
  // not just as another kind of error.
  app_.reply("POST", "/api/sso/t2", {.status = 200, .body = R"({"ticket":")" + kTicket16 + R"("})"});
  const auto redirected = signin::mint_ticket(http, "acc");
  ASSERT_FALSE(redirected) << "the redirect was followed";
  EXPECT_EQ(redirected.error(), NetError::Transport);
  EXPECT_EQ(app_.requests().size(), 1u);
}

TEST(HttpClientSettings, AreTheSigninOnes) {
  // No request is made here, so the host, under a top-level domain reserved never to exist, is not
  // looked up.
  const auto http = signin::signin_http_client({"https://example.invalid", std::nullopt});
  EXPECT_EQ(http.settings().connect_timeout, std::chrono::milliseconds(4000));
  EXPECT_EQ(http.settings().request_timeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(http.settings().user_agent, "VelkoDesktop-Signin/0.1.0");
  const auto fallback = signin::fallback_client_settings();
  EXPECT_EQ(fallback.connect_timeout, std::nullopt);
  EXPECT_EQ(fallback.request_timeout, std::chrono::milliseconds(30000));
  EXPECT_EQ(fallback.user_agent, std::nullopt);
}

}  // namespace
