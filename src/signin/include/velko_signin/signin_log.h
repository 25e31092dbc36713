// The sign-in log: single lines on standard error.
#pragma once

#include <string_view>

namespace velko {

// Writes "[velko-signin] " + `message` + "\n" to standard error in one
// write, so that lines of several threads and processes never interleave.
void signin_log(std::string_view message) noexcept;

}  // namespace velko
