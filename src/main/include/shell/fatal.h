// The program's fatal stop: one line on standard error, then abort.
#pragma once

#include <string_view>

namespace velko {

// Writes `message`, then `detail`, then a line feed to standard error and
// aborts. Messages that do not end in ": " get that separator before a
// non-empty detail.
[[noreturn]] void fatal(std::string_view message, std::string_view detail) noexcept;

}  // namespace velko
