/*
 * Turns the argument text of a page call into JSON, with empty text becoming an empty object and
 * malformed or too deeply nested text becoming an error that names the command.
 */
#include "call_args.h"

#include "json_reader.h"

namespace fw::detail {

Result<Json> parse_call_args(std::string_view text, const std::string& command) {
  if (text.empty()) return Json::object();
  auto args = read_json(text, kMaxArgsDepth);
  if (args) return std::move(*args);
  if (args.error().error == JsonReadError::not_json) return fail("the arguments of command " + command + " are not JSON");
  // Without a member to blame, the message names `args` instead.
  const std::string& member = args.error().member;
  return fail("invalid args `" + (member.empty() ? std::string("args") : member) + "` for command `" + command +
              "`: nested deeper than " + std::to_string(kMaxArgsDepth) + " levels");
}

}  // namespace fw::detail
