// Where the shell meets shared sign-in: start at launch, the on/off switch,
// the sign-out watch of the main window and the two maintenance modes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <framework/framework.h>

namespace velko {

// False only when VELKO_SHARED_SIGNIN, trimmed of Unicode white space, is
// exactly "0"; read afresh at every call.
[[nodiscard]] bool shared_signin_enabled();

// The address the main web view loads first: a sign-in hand-off address, or
// a copy of `start_url`. Never fails.
[[nodiscard]] std::string start_shared_signin(std::string_view start_url);

// Installs the focus hook and the sign-out watcher on the main window.
void install_signout_watch(const fw::Window& main_window, const std::string& start_url);

enum class MaintenanceMode { signin_state, signout };

// `--velko-signin-state` wins over `--velko-signout`; whole arguments only,
// the program name included.
[[nodiscard]] std::optional<MaintenanceMode> scan_maintenance_option(
    std::span<const std::string> args) noexcept;

// Runs a maintenance mode and answers the process's exit status.
[[nodiscard]] int run_maintenance_mode(MaintenanceMode mode);

}  // namespace velko
