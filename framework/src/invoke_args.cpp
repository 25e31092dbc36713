// Argument taking for page calls, with the framework's error texts.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "framework/framework.h"

namespace fw {
namespace {

// The error quotes a string only so far: a page may send megabytes.
constexpr std::size_t kMaxQuotedChars = 100;

// `text` as a JSON string, cut after its first kMaxQuotedChars characters
// (never inside one) with "…" before the closing quote.
std::string cut_string_literal(std::string_view text) {
  // A character is counted at its lead byte, and continuation bytes are stepped over before the
  // limit is tested. With 101 two-byte characters the loop stops at end = 200, on the lead byte of
  // the last one; with exactly 100 it runs to the end and no "…" is added.
  std::size_t chars = 0;
  std::size_t end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;  // inside a character
    if (chars == kMaxQuotedChars) break;
    ++chars;
  }
  // dump escapes quotes and control characters. The replace handler puts U+FFFD in place of
  // invalid UTF-8, where the default handler would throw.
  std::string out = Json(std::string(text.substr(0, end))).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The dumped text ends with its closing quote, so size() - 1 is the place just before it.
  if (end < text.size()) out.insert(out.size() - 1, "…");
  return out;
}

// How the JSON reader names the value it found.
std::string describe(const Json& value) {
  // Arrays and objects are named by kind alone, so their contents never swell the message. Scalars
  // are quoted with their value.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + cut_string_literal(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "a value";
  }
}

// Key "id" of command "open" gives "invalid args `id` for command `open`: " followed by `why`.
std::string invalid(std::string_view key, const std::string& command, const std::string& why) {
  return "invalid args `" + std::string(key) + "` for command `" + command + "`: " + why;
}

// The number 5 where text is wanted gives "invalid type: integer `5`, expected a string".
std::string mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// The member `key`, or nullptr when absent; an error for a bytes payload.
Result<const Json*> member(const Invoke& call, std::string_view key) {
  if (call.is_bytes()) {
    return fail(invalid(key, call.command(),
                        "command " + call.command() + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload"));
  }
  const Json& args = call.args();
  // Arguments that are no object count as having no members: optional reads then give nullopt,
  // required ones the missing key error.
  if (!args.is_object()) return nullptr;
  auto at = args.find(key);
  // The pointer leads into the call's own arguments and must not outlive them.
  return at == args.end() ? nullptr : &*at;
}

// A member that is present but null passes here. The typed readers then refuse it as a mismatch,
// while arg_json hands it on.
Result<const Json*> required(const Invoke& call, std::string_view key) {
  auto found = member(call, key);
  if (!found) return std::unexpected(found.error());
  if (!*found) {
    return fail(invalid(key, call.command(),
                        "command " + call.command() + " missing required key " + std::string(key)));
  }
  return *found;
}

Result<std::string> as_string(const Invoke& call, std::string_view key, const Json& value) {
  if (!value.is_string()) return fail(invalid(key, call.command(), mismatch(value, "a string")));
  return value.get<std::string>();
}

// Integers are accepted too; beyond 2^53 the conversion to double may round them.
Result<double> as_number(const Invoke& call, std::string_view key, const Json& value) {
  if (!value.is_number()) return fail(invalid(key, call.command(), mismatch(value, "f64")));
  return value.get<double>();
}

Result<std::uint64_t> as_u64(const Invoke& call, std::string_view key, const Json& value) {
  // Unsigned comes first because is_number_integer is true for unsigned values as well, and one of
  // 2^63 or more would turn negative in the get<std::int64_t> below.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Parsed text gives non-negative integers as unsigned; values made in code
  // may hold them signed.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  // Only negative integers get this far: -1 is "invalid value: integer `-1`, expected u64". A
  // float such as 3.0 is refused below as an invalid type, even though it is whole.
  if (value.is_number_integer()) {
    return fail(invalid(key, call.command(), "invalid value: " + describe(value) + ", expected u64"));
  }
  return fail(invalid(key, call.command(), mismatch(value, "u64")));
}

Result<bool> as_bool(const Invoke& call, std::string_view key, const Json& value) {
  if (!value.is_boolean()) return fail(invalid(key, call.command(), mismatch(value, "a boolean")));
  return value.get<bool>();
}

// Optional members: absent or null give nullopt; any other wrong type fails.
template <class T, class Convert>
Result<std::optional<T>> optional_member(const Invoke& call, std::string_view key, Convert convert) {
  // A bytes payload is an error even for an optional member; it is not taken as absence.
  auto found = member(call, key);
  if (!found) return std::unexpected(found.error());
  // The pointer must be tested before is_null looks through it.
  if (!*found || (*found)->is_null()) return std::optional<T>();
  auto value = convert(call, key, **found);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace

Result<std::string> Invoke::arg_string(std::string_view key) const {
  auto text = arg_string_view(key);
  if (!text) return std::unexpected(text.error());
  return std::string(*text);
}

// The view points at the string held in the call's arguments, without a copy, so it is good only
// while they live unchanged. arg_string is the copying form.
Result<std::string_view> Invoke::arg_string_view(std::string_view key) const {
  auto found = required(*this, key);
  if (!found) return std::unexpected(found.error());
  const Json& value = **found;
  if (!value.is_string()) return fail(invalid(key, command(), mismatch(value, "a string")));
  return std::string_view(value.get_ref<const std::string&>());
}

Result<std::optional<std::string>> Invoke::arg_opt_string(std::string_view key) const {
  return optional_member<std::string>(*this, key, as_string);
}

Result<double> Invoke::arg_number(std::string_view key) const {
  auto found = required(*this, key);
  if (!found) return std::unexpected(found.error());
  return as_number(*this, key, **found);
}

Result<std::optional<double>> Invoke::arg_opt_number(std::string_view key) const {
  return optional_member<double>(*this, key, as_number);
}

Result<std::optional<std::uint64_t>> Invoke::arg_opt_u64(std::string_view key) const {
  return optional_member<std::uint64_t>(*this, key, as_u64);
}

Result<std::optional<bool>> Invoke::arg_opt_bool(std::string_view key) const {
  return optional_member<bool>(*this, key, as_bool);
}

// Copies the whole value, whatever its type; null is returned as a Json null, and only an absent
// key or a bytes payload fails.
Result<Json> Invoke::arg_json(std::string_view key) const {
  auto found = required(*this, key);
  if (!found) return std::unexpected(found.error());
  return **found;
}

}  // namespace fw
