#include "shell/setup_app.h"

#include <velko/injected_script.h>

#include "shell/boot_language.h"
#include "shell/fatal.h"
#include "shell/main_window_script.h"
#include "shell/permission_policy.h"
#include "shell/signin_hooks.h"
#include "shell/start_address.h"
#include "shell/update_slot.h"

namespace velko {

fw::Result<> setup_app(const fw::App& app, const SetupCapture& capture) {
  app.manage(UpdateSlot{});

  const std::string address = start_shared_signin(capture.start_url);
  fw::WindowAttributes attributes;
  attributes.label = "main";
  attributes.url = start_webview_url(address);
  attributes.title = capture.title;
  attributes.inner_size = kMainInnerSize;
  attributes.min_inner_size = kMainMinInnerSize;
  attributes.maximized = true;
  attributes.drag_drop_handler = false;
  attributes.init_scripts.push_back(
      main_window_script(capture.start_url, boot_language(), injected_script()));

  auto window = app.build_window(std::move(attributes));
  if (!window) return std::unexpected(window.error());

  // Both run in place on the main thread, before the loop handles anything
  // for the new web view; a failed request leaves the engine's defaults.
  (void)window->with_webview(&enable_webrtc_media);
  if (begins_with_http(capture.start_url)) {
    (void)window->with_webview([main = *window, host = allowed_host_of(capture.start_url)](WebKitWebView* view) {
      attach_permission_policy(view, main, host);
    });
  }

  // A fresh reading: the outcome of the start does not matter here.
  if (shared_signin_enabled()) {
    if (auto watching = install_signout_watch(*window, capture.start_url); !watching) {
      fatal("failed to spawn thread", watching.error());
    }
  }
  return {};
}

}  // namespace velko
