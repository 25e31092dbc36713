/*
 * Speaks the web application's sign-in protocol: it mints and redeems tickets, refreshes a session
 * and logs out. The request functions build a small JSON body and send it through the caller's
 * client, then hand the response to a reader that checks status, body and fields in that order.
 * Failures come back as values: Refused for a denial by status, BadResponse for an unusable
 * success, Transport for the rest. Logging out stands apart, with no result to read.
 */
#include "shared_signin/signin_api.h"

#include <optional>

#include "json_text.h"

namespace signin {
namespace {

// The body goes out compact with its members sorted by key (nlohmann's
// object is an ordered map). A text that is not UTF-8 cannot be a JSON
// string: the request cannot be built.
std::optional<std::string> to_wire(const nlohmann::json& body) {
  try {
    return body.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// Sends the request; the response as it came, or Transport when it could
// not be built or sent.
std::expected<HttpResponse, NetError> post(HttpClient& client, std::string_view path, const nlohmann::json& body,
                                           std::optional<std::string_view> bearer = std::nullopt) {
  const auto wire = to_wire(body);
  if (!wire) return std::unexpected(NetError::Transport);
  // A response of any status counts as success here; judging it is left to the readers.
  auto response = client.post_json(path, *wire, bearer, BodyPolicy::read_success);
  if (!response) return std::unexpected(NetError::Transport);
  return std::move(*response);
}

// The string member `key` of an object; nullptr when missing, of another
// type, or when `value` is not an object.
const std::string* string_member(const nlohmann::json& value, const char* key) {
  // The pointer leads into `value` itself, so callers copy the text out before their parsed reply
  // is destroyed.
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

std::expected<nlohmann::json, NetError> read_json_response(HttpResponse&& response) {
  // The status decides before the body is looked at: 401 gives Refused, 500 gives Transport, and
  // 200 with an incomplete body gives BadResponse.
  if (response.status == 401 || response.status == 403) return std::unexpected(NetError::Refused);
  if (response.status < 200 || response.status > 299) return std::unexpected(NetError::Transport);
  if (response.body_state != BodyState::complete) return std::unexpected(NetError::BadResponse);
  if (detail::reader_would_misread(response.body)) return std::unexpected(NetError::BadResponse);
  // Without exceptions a syntax error yields a discarded value, tested below. Any JSON type
  // passes, so the callers must still check for an object.
  auto value = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  response.body.clear();
  if (value.is_discarded()) return std::unexpected(NetError::BadResponse);
  return value;
}

std::expected<std::string, NetError> read_ticket_reply(HttpResponse&& response) {
  auto reply = read_json_response(std::move(response));
  if (!reply) return std::unexpected(reply.error());
  const std::string* ticket = string_member(*reply, "ticket");
  if (ticket == nullptr || ticket->size() < 16) return std::unexpected(NetError::BadResponse);
  return *ticket;
}

std::expected<RedeemedSession, NetError> read_session_reply(HttpResponse&& response) {
  auto reply = read_json_response(std::move(response));
  if (!reply) return std::unexpected(reply.error());
  // A reply that is no object, a missing `user` and a `user` of another type all leave `id` null
  // and end as BadResponse.
  const auto user = reply->is_object() ? reply->find("user") : reply->end();
  const std::string* id = user != reply->end() ? string_member(*user, "id") : nullptr;
  const std::string* token = string_member(*reply, "token");
  const std::string* refresh = string_member(*reply, "refreshToken");
  if (id == nullptr || id->empty() || token == nullptr || refresh == nullptr)
    return std::unexpected(NetError::BadResponse);
  return RedeemedSession{*id, *token, *refresh};
}

std::expected<RefreshedSession, NetError> read_refresh_reply(HttpResponse&& response) {
  auto reply = read_json_response(std::move(response));
  if (!reply) return std::unexpected(reply.error());
  const std::string* token = string_member(*reply, "token");
  const std::string* refresh = string_member(*reply, "refreshToken");
  if (token == nullptr || refresh == nullptr) return std::unexpected(NetError::BadResponse);
  return RefreshedSession{*token, *refresh};
}

std::expected<std::string, NetError> mint_ticket(HttpClient& client, std::string_view access_token) {
  // The token is sent as the bearer, so one that is_header_value turns down never reaches the
  // client; the caller sees Transport, as for a failed request.
  if (!is_header_value(access_token)) return std::unexpected(NetError::Transport);
  auto response = post(client, "/api/sso/ticket", {{"panel", "qiro-desktop"}}, access_token);
  if (!response) return std::unexpected(response.error());
  return read_ticket_reply(std::move(*response));
}

std::expected<RedeemedSession, NetError> redeem_ticket(HttpClient& client, std::string_view ticket) {
  // The inner pair becomes an object member, giving {"ticket":"..."}; no bearer goes along, since
  // post() defaults it to none.
  auto response = post(client, "/api/sso/client-session", {{"ticket", ticket}});
  if (!response) return std::unexpected(response.error());
  return read_session_reply(std::move(*response));
}

std::expected<RefreshedSession, NetError> refresh_session(HttpClient& client, std::string_view refresh_token) {
  auto response = post(client, "/api/auth/refresh", {{"refreshToken", refresh_token}});
  if (!response) return std::unexpected(response.error());
  return read_refresh_reply(std::move(*response));
}

void logout_everywhere(HttpClient& client, std::string_view refresh_token) noexcept {
  try {
    // Bypasses post() to ask for head_only, as no reply body is used. A token that is not UTF-8
    // cannot be written as JSON, and then nothing is sent.
    const auto wire = to_wire({{"everywhere", true}, {"refreshToken", refresh_token}});
    if (wire) {
      [[maybe_unused]] const auto ignored =
          client.post_json("/api/auth/logout", *wire, std::nullopt, BodyPolicy::head_only);
    }
  } catch (...) {
    // The caller goes on whatever happened here.
  }
}

}  // namespace signin
