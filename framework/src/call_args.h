// The JSON arguments of a page call, parsed with their nesting bounded.
#pragma once

#include <string>
#include <string_view>

#include "framework/framework.h"

namespace fw::detail {

// Copying and writing a JSON value recurse once per level of nesting, on the
// main thread's stack; deeper arguments are refused before any value is built
// that deep.
inline constexpr int kMaxArgsDepth = 256;

// The arguments of `command` from their text ("" stands for {}): an error
// when the text is not JSON or nests deeper than kMaxArgsDepth levels (the
// outermost object or array is level 1).
[[nodiscard]] Result<Json> parse_call_args(std::string_view text, const std::string& command);

}  // namespace fw::detail
