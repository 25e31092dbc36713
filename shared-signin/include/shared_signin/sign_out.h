// Ends the shared session for every desktop program of the product of this
// user: under device.lock, asks the web application to end the session
// everywhere (when a record exists), deletes the record and advances the
// signed-out-at marker that every running program watches.
#pragma once

#include <expected>

#include "shared_signin/config.h"

namespace signin {

enum class SignOutError {
  Busy,     // device.lock was not obtained (timeout or a file error); nothing changed
  NoVault,  // the store failed to read or to delete; the marker did not move
};

// True when a valid record was read before the deletion, false when none was
// (an item that failed the record rules is deleted all the same). Blocks for
// the lock wait, the logout request and two store calls; writes nothing to
// standard output or error.
[[nodiscard]] std::expected<bool, SignOutError> sign_out(SigninConfig& config);

}  // namespace signin
