// The readers of the sign-in API's replies: any status, any body state, any
// body. The first byte picks the status and body state, the rest is the body.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <shared_signin/signin_api.h>

namespace {

constexpr int kStatuses[] = {200, 201, 204, 299, 300, 301, 400, 401, 403, 404, 500, 199};

signin::HttpResponse response(std::uint8_t pick, std::string_view body) {
  signin::HttpResponse out;
  out.status = kStatuses[(pick & 0x0f) % std::size(kStatuses)];
  out.body_state = (pick & 0x10) ? signin::BodyState::failed
                   : (pick & 0x20) ? signin::BodyState::not_read
                                   : signin::BodyState::complete;
  out.body = std::string(body);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto value = signin::read_json_response(response(pick, body));
  const auto ticket = signin::read_ticket_reply(response(pick, body));
  const auto session = signin::read_session_reply(response(pick, body));
  const auto refreshed = signin::read_refresh_reply(response(pick, body));
  // Every reader refuses what the common reading refuses, for the same reason.
  for (const auto* error : {ticket ? nullptr : &ticket.error(), session ? nullptr : &session.error(),
                            refreshed ? nullptr : &refreshed.error()}) {
    if (!value && (!error || *error != value.error())) std::abort();
  }
  if (ticket && ticket->size() < 16) std::abort();
  if (session && session->user_id.empty()) std::abort();
  return 0;
}
