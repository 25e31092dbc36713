// The two maintenance modes: answers about the shared sign-in on the
// console, before any toolkit starts.
#pragma once

namespace velko {

// "shared sign-in: signed in" or "... signed out" on standard output; 0.
[[nodiscard]] int run_signin_state_mode();
// Signs every program out: a line on standard output and 0, or the failure
// on standard error and 2.
[[nodiscard]] int run_signout_mode();

}  // namespace velko
