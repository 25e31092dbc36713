#include "shell/gate_commands.h"

#include "shell/own_page.h"

namespace velko {

void velko_gate_open(const fw::Invoke& call) {
  const fw::Window& window = call.window();
  if (!is_trusted_main_webview(call)) {
    call.reject("gate: not the application's own page");
    return;
  }
  if (auto shown = window.show(); !shown) {
    call.reject(shown.error().message);
    return;
  }
  call.resolve(nullptr);
}

void velko_gate_show(const fw::Invoke& call) { velko_gate_open(call); }

void velko_app_ready(const fw::Invoke& call) {
  if (!is_trusted_main_webview(call)) {
    call.reject("ready: not the application's own page");
    return;
  }
  call.resolve(nullptr);
}

}  // namespace velko
