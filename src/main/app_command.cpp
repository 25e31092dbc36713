#include "shell/app_command.h"

#include <array>
#include <exception>
#include <utility>

#include <velko_signin/signin_commands.h>

#include "shell/gate_commands.h"
#include "shell/own_page.h"
#include "shell/tts_commands.h"
#include "shell/update_commands.h"
#include "shell/window_commands.h"

namespace velko {
namespace {

// The sign-in commands get the shell's own-page check handed in.
constexpr OwnPageCheck kOwnPage = &is_trusted_main_webview;

// Commands whose bodies exist. Main-thread commands run inside the
// dispatcher; task commands start their task from their body and return.
constexpr std::array<std::pair<std::string_view, AppCommandBody>, 17> kCommands{{
    {"tts_available", &tts_available},
    {"tts_speak", &tts_speak},
    {"tts_stop", &tts_stop},
    {"velko_window_ctl", &velko_window_ctl},
    {"velko_open_window", &velko_open_window},
    {"velko_open_app_window", &velko_open_app_window},
    {"velko_gate_open", &velko_gate_open},
    {"velko_gate_show", &velko_gate_show},
    {"velko_app_ready", &velko_app_ready},
    {"velko_update_begin", &velko_update_begin},
    {"velko_update_chunk", &velko_update_chunk},
    {"velko_update_install", &velko_update_install},
    {"velko_signin_state", [](const fw::Invoke& call) { velko_signin_state(call, kOwnPage); }},
    {"velko_signin_mint", [](const fw::Invoke& call) { velko_signin_mint(call, kOwnPage); }},
    {"velko_signin_share", [](const fw::Invoke& call) { spawn_signin_share(call, kOwnPage); }},
    {"velko_signin_forget", &spawn_signin_forget},
    {"velko_signin_forget_here", [](const fw::Invoke& call) { spawn_signin_forget_here(call, kOwnPage); }},
}};

}  // namespace

AppCommandBody find_app_command(std::string_view name) noexcept {
  for (const auto& [command, body] : kCommands) {
    if (command == name) return body;
  }
  return nullptr;
}

bool dispatch_app_command(const fw::Invoke& call) {
  AppCommandBody body = find_app_command(call.command());
  if (body == nullptr) return false;
  try {
    body(call);
  } catch (const std::exception& error) {
    call.reject(error.what());
  } catch (...) {
    call.reject("internal error");
  }
  return true;
}

}  // namespace velko
