#include "shell/signin_hooks.h"

#include <algorithm>

#include <velko_signin/maintenance_modes.h>

namespace velko {

std::optional<MaintenanceMode> scan_maintenance_option(std::span<const std::string> args) noexcept {
  auto has = [&](std::string_view option) {
    return std::ranges::any_of(args, [&](const std::string& arg) { return arg == option; });
  };
  if (has("--velko-signin-state")) return MaintenanceMode::signin_state;
  if (has("--velko-signout")) return MaintenanceMode::signout;
  return std::nullopt;
}

int run_maintenance_mode(MaintenanceMode mode) {
  return mode == MaintenanceMode::signin_state ? run_signin_state_mode() : run_signout_mode();
}

}  // namespace velko
