// The switch of shared sign-in for the whole process.
#pragma once

namespace velko {

// False only when VELKO_SHARED_SIGNIN, trimmed of Unicode white space, is
// exactly "0" (unset or not UTF-8: on); read afresh at every call.
[[nodiscard]] bool shared_signin_enabled();

}  // namespace velko
