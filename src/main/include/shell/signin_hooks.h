// Where the shell meets shared sign-in: start at launch, the on/off switch,
// the sign-out watch of the main window and the two maintenance modes. The
// sign-in side itself lives in src/signin.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <velko_signin/signin_start.h>
#include <velko_signin/signin_switch.h>
#include <velko_signin/signout_watch.h>

namespace velko {

enum class MaintenanceMode { signin_state, signout };

// `--velko-signin-state` wins over `--velko-signout`; whole arguments only,
// the program name included.
[[nodiscard]] std::optional<MaintenanceMode> scan_maintenance_option(
    std::span<const std::string> args) noexcept;

// Runs a maintenance mode and answers the process's exit status.
[[nodiscard]] int run_maintenance_mode(MaintenanceMode mode);

}  // namespace velko
