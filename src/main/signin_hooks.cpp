// Shared sign-in comes with its own change; until then the start is the
// configured address, the watch installs nothing and the maintenance modes
// say that they are not available.
#include "shell/signin_hooks.h"

#include <algorithm>
#include <cstdio>

#include "shell/locale_vars.h"
#include "shared_signin/unicode_text.h"

namespace velko {

bool shared_signin_enabled() {
  auto value = env_text("VELKO_SHARED_SIGNIN");
  if (!value) return true;
  return signin::text::trim_white_space(*value) != "0";
}

std::string start_shared_signin(std::string_view start_url) { return std::string(start_url); }

void install_signout_watch(const fw::Window&, const std::string&) {}

std::optional<MaintenanceMode> scan_maintenance_option(std::span<const std::string> args) noexcept {
  auto has = [&](std::string_view option) {
    return std::ranges::any_of(args, [&](const std::string& arg) { return arg == option; });
  };
  if (has("--velko-signin-state")) return MaintenanceMode::signin_state;
  if (has("--velko-signout")) return MaintenanceMode::signout;
  return std::nullopt;
}

int run_maintenance_mode(MaintenanceMode mode) {
  const char* option =
      mode == MaintenanceMode::signin_state ? "--velko-signin-state" : "--velko-signout";
  std::fprintf(stderr, "%s: not available in this build\n", option);
  return 2;
}

}  // namespace velko
