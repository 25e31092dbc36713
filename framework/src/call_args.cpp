#include "call_args.h"

namespace fw::detail {
namespace {

// Thrown from the parser's callback: it ends the parse at once, so no level
// beyond the limit is ever built.
struct TooDeep {};

}  // namespace

Result<Json> parse_call_args(std::string_view text, const std::string& command) {
  if (text.empty()) return Json::object();
  std::string member;  // the top-level member being read, named in the error
  auto bound = [&member](int depth, Json::parse_event_t event, Json& parsed) {
    // `depth` counts the containers around the event's value.
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      member = parsed.get<std::string>();
    }
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxArgsDepth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    Json args = Json::parse(text, bound, /*allow_exceptions=*/false);
    if (args.is_discarded()) return fail("the arguments of command " + command + " are not JSON");
    return args;
  } catch (const TooDeep&) {
    return fail("invalid args `" + (member.empty() ? std::string("args") : member) + "` for command `" + command +
                "`: nested deeper than " + std::to_string(kMaxArgsDepth) + " levels");
  }
}

}  // namespace fw::detail
