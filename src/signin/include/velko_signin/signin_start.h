// The sign-in start at launch: a stored shared session becomes a signed-in
// first page through a single-use ticket.
#pragma once

#include <string>
#include <string_view>

namespace velko {

// Why a start fell back to the configured start address.
enum class StartFailure { no_record, refused, offline, busy, no_vault };

[[nodiscard]] std::string_view start_failure_word(StartFailure failure) noexcept;

// The main web view's first address: the ticket hand-off address, or a
// copy of `start_url` after any failure. Blocks for the lock wait, two API
// requests and the credential store; writes exactly one log line, after the
// lock is released. Sets last_seen_signout_epoch from the marker when on.
[[nodiscard]] std::string start_shared_signin(std::string_view start_url);

}  // namespace velko
