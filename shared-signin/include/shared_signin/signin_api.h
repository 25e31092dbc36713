// The four requests of the web application's sign-in API, and the common
// reading of their replies. Texts go out exactly as given and come back as
// exact copies of the reply's strings; nothing is trimmed or checked beyond
// the rules below. Every call blocks; nothing is retried.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "shared_signin/http_client.h"

namespace signin {

enum class NetError {
  Refused,      // the reply status is 401 or 403
  Transport,    // not built or not sent, connection or TLS failed, no head in
                // time, or any other status outside 200..299
  BadResponse,  // a 2xx reply whose body could not be read in time, is not
                // JSON, or lacks a member the operation needs
};

struct RedeemedSession {
  std::string user_id;
  std::string access_token;
  std::string refresh_token;
};

struct RefreshedSession {
  std::string access_token;
  std::string refresh_token;
};

// POST /api/sso/ticket {"panel":"qiro-desktop"} with "Authorization: Bearer
// <access_token>". The reply's `ticket` must be a string of at least 16
// bytes. An access token that cannot be a header value is Transport and
// nothing is sent.
[[nodiscard]] std::expected<std::string, NetError> mint_ticket(HttpClient& client, std::string_view access_token);

// POST /api/sso/client-session {"ticket":...}. The reply needs `user.id` (a
// non-empty string), `token` and `refreshToken` (strings, empty allowed).
[[nodiscard]] std::expected<RedeemedSession, NetError> redeem_ticket(HttpClient& client, std::string_view ticket);

// POST /api/auth/refresh {"refreshToken":...}. The reply needs `token` and
// `refreshToken` (strings).
[[nodiscard]] std::expected<RefreshedSession, NetError> refresh_session(HttpClient& client,
                                                                        std::string_view refresh_token);

// POST /api/auth/logout {"everywhere":true,"refreshToken":...}. Returns once
// the send failed or the response head arrived; neither the status nor the
// body is looked at, and nothing is reported.
void logout_everywhere(HttpClient& client, std::string_view refresh_token) noexcept;

// 401/403: Refused; other non-2xx: Transport (the body was never read); a
// 2xx whose body did not arrive whole or is not exactly one JSON value (white
// space around it allowed): BadResponse.
[[nodiscard]] std::expected<nlohmann::json, NetError> read_json_response(HttpResponse&& response);

// The readings of the three replies that carry data, apart from their
// requests: read_json_response, then the members named above.
[[nodiscard]] std::expected<std::string, NetError> read_ticket_reply(HttpResponse&& response);
[[nodiscard]] std::expected<RedeemedSession, NetError> read_session_reply(HttpResponse&& response);
[[nodiscard]] std::expected<RefreshedSession, NetError> read_refresh_reply(HttpResponse&& response);

}  // namespace signin
