// nlohmann's own answer for a JSON text, in the reader's terms, and what
// "the same answer" means: the reference that the reader's tests and its
// differential fuzz target hold it to.
#pragma once

#include <bit>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json_reader.h"

namespace fw::json_reference {

using Answer = std::expected<Json, detail::JsonReadFailure>;

// nlohmann's parser with a callback that bounds nesting and remembers the
// outermost object's member, as the arguments were parsed before the reader.
inline Answer nlohmann_read(std::string_view text, int max_depth) {
  struct TooDeep {};
  std::string member;
  auto bound = [&member, max_depth](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) member = parsed.get<std::string>();
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_depth) {
      throw TooDeep{};
    }
    return true;
  };
  try {
    Json value = Json::parse(text, bound, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::unexpected(detail::JsonReadFailure{});
    return value;
  } catch (const TooDeep&) {
    return std::unexpected(detail::JsonReadFailure{detail::JsonReadError::too_deep, member});
  }
}

// Equal and of the same kinds all the way down: Json's == takes 1u, 1 and
// 1.0 for one another and 0.0 for -0.0; doubles here must be bit-equal.
inline bool same_json(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
    case Json::value_t::array:
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if ((a.is_object() && x.key() != y.key()) || !same_json(*x, *y)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

inline bool same_answer(const Answer& a, const Answer& b) {
  if (a.has_value() != b.has_value()) return false;
  if (a) return same_json(*a, *b);
  return a.error().error == b.error().error && a.error().member == b.error().member;
}

}  // namespace fw::json_reference
