// A JSON reader of our own for page call arguments: it builds the very Json
// that nlohmann's parser builds from the same text and refuses the texts it
// refuses, but copies a string's plain runs at once instead of a byte at a
// time (an update chunk is one string of about 1.4 MB).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/framework.h"

namespace fw::detail {

enum class JsonReadError {
  not_json,  // not a JSON text
  too_deep,  // a container nested deeper than the bound
};

struct JsonReadFailure {
  JsonReadError error = JsonReadError::not_json;
  // too_deep: the member of the outermost object being read ("" when the
  // outermost value is no object or no member was read yet).
  std::string member;
};

// Reads `text` as one JSON value. As nlohmann does: the whitespace is space,
// tab, line feed and carriage return; a UTF-8 byte order mark may open the
// text; a NUL byte where a token would start ends the text; non-negative
// integers are held as u64, negative ones as i64, others (and integers out of
// their range) as doubles, a double out of range is refused; strings are
// strict UTF-8 without raw control bytes, and a \u escape of a surrogate must
// be a pair; of duplicate keys the last one's value is kept. A container
// opened inside `max_depth` others is refused at once, without recursion.
[[nodiscard]] std::expected<Json, JsonReadFailure> read_json(std::string_view text, int max_depth);

}  // namespace fw::detail
