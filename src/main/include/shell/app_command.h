// The application's page commands, matched by exact name.
#pragma once

#include <string_view>

#include <framework/framework.h>

namespace velko {

// A command body: answers the call itself (now, or from the task it starts).
using AppCommandBody = void (*)(const fw::Invoke&);

// The body of the command named exactly `name` (byte for byte, whole name);
// nullptr when there is none.
[[nodiscard]] AppCommandBody find_app_command(std::string_view name) noexcept;

// The framework's handler of page calls: false, with the call untouched, when
// the name is not one of ours.
bool dispatch_app_command(const fw::Invoke& call);

}  // namespace velko
