// The app plugin: the application's identity from its context, app-level
// listeners, and the few application-wide operations this shell has.
//
// package_kind answers "deb": the program is shipped and updated as a Debian
// package on this system.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>

#include "events.h"
#include "plugins/plugin_call.h"
#include "plugins/plugin_table.h"
#include "window_core.h"

namespace fw::detail {
namespace {

void version(const Invoke& call) { call.resolve(call.app().context().package.version.to_string()); }
void name(const Invoke& call) { call.resolve(call.app().context().package.name); }
void identifier(const Invoke& call) { call.resolve(call.app().context().settings.app_identifier); }
void framework_version_command(const Invoke& call) { call.resolve(std::string(framework_version())); }
void package_kind(const Invoke& call) { call.resolve("deb"); }
void supports_multiple_windows(const Invoke& call) { call.resolve(true); }

// App-level listeners belong to the calling web view's page. Nothing on this
// shell emits app-level events, so they only get and give back ids.
void register_listener(const Invoke& call) {
  auto event = bounded_event_name(call);
  if (!event) return call.reject(event.error().message);
  const auto& window = call.window().core();
  if (!window) return call.reject("the calling web view belongs to no window");
  if (window->app_listeners.size() >= kMaxPageListeners) return call.reject(too_many_listeners().message);
  const std::uint64_t id = ++window->last_app_listener_id;
  window->app_listeners.emplace(id, std::move(*event));
  call.resolve(id);
}

void remove_listener(const Invoke& call) {
  auto event = call.arg_string("event");
  if (!event) return call.reject(event.error().message);
  // Required, and a non-negative integer: the framework's texts for both.
  if (auto present = call.arg_number("id"); !present) return call.reject(present.error().message);
  auto id = call.arg_opt_u64("id");
  if (!id) return call.reject(id.error().message);
  if (const auto& window = call.window().core()) {
    auto at = window->app_listeners.find(**id);
    if (at != window->app_listeners.end() && at->second == *event) window->app_listeners.erase(at);
  }
  call.resolve(nullptr);
}

// Runs `op` on every window; the first failure is the answer.
void each_window(const Invoke& call, Result<> (Window::*op)() const) {
  for (const Window& window : call.app().windows()) {
    auto done = (window.*op)();
    if (!done) return call.reject(done.error().message);
  }
  call.resolve(nullptr);
}

void show(const Invoke& call) { each_window(call, &Window::show); }
void hide(const Invoke& call) { each_window(call, &Window::hide); }

// {theme: "light" | "dark" | null}; null goes back to the desktop's choice.
void set_theme(const Invoke& call) {
  auto theme = call.arg_opt_string("theme");
  if (!theme) return call.reject(theme.error().message);
  if (*theme && **theme != "light" && **theme != "dark") {
    return call.reject(invalid_args(call, "theme", "expected \"light\", \"dark\" or null").message);
  }
  const bool dark = *theme && **theme == "dark";
  auto apply = [call, dark] {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return call.reject("no display settings to change");
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    call.resolve(nullptr);
  };
  if (on_main_thread()) return apply();
  if (!post_to_main(apply)) call.reject("event loop is not running");
}

constexpr std::array<PluginCommand, 15> kCommands{{
    {"default_window_icon", reject_not_supported},
    {"fetch_data_store_identifiers", reject_not_supported},
    {"framework_version", framework_version_command},
    {"hide", hide},
    {"identifier", identifier},
    {"name", name},
    {"package_kind", package_kind},
    {"register_listener", register_listener},
    {"remove_data_store", reject_not_supported},
    {"remove_listener", remove_listener},
    {"set_dock_visibility", reject_not_supported},
    {"set_theme", set_theme},
    {"show", show},
    {"supports_multiple_windows", supports_multiple_windows},
    {"version", version},
}};

}  // namespace

constinit const PluginTable app_plugin{"app", kCommands};

}  // namespace fw::detail
