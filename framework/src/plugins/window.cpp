// The window plugin. Every command works on the calling window unless its
// arguments carry "label". Positions and sizes are physical pixels (logical
// pixels times the window's scale factor). Commands that change a window
// exist where the framework's window has the operation; the others, and
// those of mobile systems, answer that this shell lacks them.
#include <gtk/gtk.h>

#include <array>
#include <cctype>
#include <string>

#include "plugins/monitor_json.h"
#include "plugins/plugin_call.h"
#include "plugins/plugin_table.h"
#include "plugins/window_create.h"

namespace fw::detail {
namespace {

int scale_of(GtkWindow* w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w)); }

GdkWindowState surface_state(GtkWindow* w) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
  return surface ? gdk_window_get_state(surface) : GdkWindowState(0);
}

// The client area's origin on the screen, in logical pixels.
void client_origin(GtkWindow* w, int& x, int& y) {
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w))) {
    gdk_window_get_origin(surface, &x, &y);
  } else {
    gtk_window_get_position(w, &x, &y);
  }
}

// The window with the window manager's frame, in logical pixels.
GdkRectangle frame_of(GtkWindow* w) {
  GdkRectangle r{};
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w))) {
    gdk_window_get_frame_extents(surface, &r);
  } else {
    gtk_window_get_position(w, &r.x, &r.y);
    gtk_window_get_size(w, &r.width, &r.height);
  }
  return r;
}

Result<Json> inner_position(GtkWindow* w, GtkWidget*) {
  int x = 0, y = 0;
  client_origin(w, x, y);
  return physical_position(x, y, scale_of(w));
}
Result<Json> outer_position(GtkWindow* w, GtkWidget*) {
  const GdkRectangle r = frame_of(w);
  return physical_position(r.x, r.y, scale_of(w));
}
Result<Json> inner_size(GtkWindow* w, GtkWidget*) {
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  return physical_size(width, height, scale_of(w));
}
Result<Json> outer_size(GtkWindow* w, GtkWidget*) {
  const GdkRectangle r = frame_of(w);
  return physical_size(r.width, r.height, scale_of(w));
}
Result<Json> scale_factor(GtkWindow* w, GtkWidget*) { return double(scale_of(w)); }
Result<Json> current_monitor(GtkWindow* w, GtkWidget*) { return current_monitor_of(w); }
Result<Json> primary_monitor(GtkWindow* w, GtkWidget*) { return primary_monitor_of(w); }
Result<Json> available_monitors(GtkWindow* w, GtkWidget*) { return all_monitors_of(w); }

Result<Json> cursor_position(GtkWindow* w, GtkWidget*) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail("no pointer device");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return physical_position(x, y, scale_of(w));
}

Result<Json> title(GtkWindow* w, GtkWidget*) {
  const char* text = gtk_window_get_title(w);
  return std::string(text ? text : "");
}

// Dark when the application prefers it, or when the theme in use is a dark
// variant ("Adwaita-dark", or "Adwaita:dark" through GTK_THEME).
Result<Json> theme(GtkWindow* w, GtkWidget*) {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(w)), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &name, nullptr);
  std::string theme_name = name ? name : "";
  g_free(name);
  if (const char* forced = g_getenv("GTK_THEME")) theme_name = forced;
  for (char& c : theme_name) c = char(std::tolower(static_cast<unsigned char>(c)));
  const bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return std::string(dark ? "dark" : "light");
}

Result<Json> is_focused(GtkWindow* w, GtkWidget*) { return bool(gtk_window_is_active(w)); }
Result<Json> is_fullscreen(GtkWindow* w, GtkWidget*) {
  return (surface_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}
Result<Json> is_maximized(GtkWindow* w, GtkWidget*) { return bool(gtk_window_is_maximized(w)); }
Result<Json> is_minimized(GtkWindow* w, GtkWidget*) {
  return (surface_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}
// GTK 3 has no switch of its own for maximizing: a resizable window may be.
Result<Json> is_maximizable(GtkWindow* w, GtkWidget*) { return bool(gtk_window_get_resizable(w)); }
// Nor for minimizing: every normal window may be.
Result<Json> is_minimizable(GtkWindow* w, GtkWidget*) {
  return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
}
Result<Json> is_resizable(GtkWindow* w, GtkWidget*) { return bool(gtk_window_get_resizable(w)); }
Result<Json> is_closable(GtkWindow* w, GtkWidget*) { return bool(gtk_window_get_deletable(w)); }
Result<Json> is_decorated(GtkWindow* w, GtkWidget*) { return bool(gtk_window_get_decorated(w)); }
Result<Json> is_enabled(GtkWindow* w, GtkWidget*) { return bool(gtk_widget_is_sensitive(GTK_WIDGET(w))); }
Result<Json> is_visible(GtkWindow* w, GtkWidget*) { return bool(gtk_widget_get_visible(GTK_WIDGET(w))); }
Result<Json> is_always_on_top(GtkWindow* w, GtkWidget*) {
  return (surface_state(w) & GDK_WINDOW_STATE_ABOVE) != 0;
}

void monitor_from_point(const Invoke& call) {
  auto x = call.arg_number("x");
  if (!x) return call.reject(x.error().message);
  auto y = call.arg_number("y");
  if (!y) return call.reject(y.error().message);
  answer_from_gtk(call, call.window(), [x = *x, y = *y](GtkWindow* w, GtkWidget*) -> Result<Json> {
    return monitor_at_physical_point(w, x, y);
  });
}

void get_all_windows(const Invoke& call) {
  Json labels = Json::array();
  for (const Window& window : call.app().windows()) labels.push_back(window.label());
  call.resolve(std::move(labels));
}

void mobile_only(const Invoke& call) { call.reject("not supported on this platform"); }

// Runs a framework window operation on the target window.
template <Result<> (Window::*Op)() const>
void operation(const Invoke& call) {
  on_target(call, [](const Window& window) { return (window.*Op)(); });
}

// Maximizes or restores; a window that may not be resized stays as it is.
template <bool OnlyResizable>
void toggle_maximize(const Invoke& call) {
  on_target(call, [](const Window& window) -> Result<> {
    auto state = window.state();
    if (!state) return std::unexpected(state.error());
    if (OnlyResizable && !state->resizable) return {};
    return state->maximized ? window.unmaximize() : window.maximize();
  });
}

// {value: bool}
template <Result<> (Window::*Set)(bool) const>
void set_flag(const Invoke& call) {
  auto value = arg_bool(call, "value");
  if (!value) return call.reject(value.error().message);
  on_target(call, [on = *value](const Window& window) { return (window.*Set)(on); });
}

// {value: {width, height}} in logical pixels.
void set_size(const Invoke& call) {
  auto size = arg_logical_size(call, "value");
  if (!size) return call.reject(size.error().message);
  on_target(call, [size = *size](const Window& window) { return window.set_inner_size(size); });
}

constexpr std::array<PluginCommand, 78> kCommands{{
    {"activity_name", mobile_only},
    {"available_monitors", gtk_query<available_monitors>},
    {"center", operation<&Window::center>},
    {"close", operation<&Window::close>},
    {"create", create_window},
    {"current_monitor", gtk_query<current_monitor>},
    {"cursor_position", gtk_query<cursor_position>},
    {"destroy", operation<&Window::close>},
    {"get_all_windows", get_all_windows},
    {"hide", operation<&Window::hide>},
    {"inner_position", gtk_query<inner_position>},
    {"inner_size", gtk_query<inner_size>},
    {"internal_toggle_maximize", toggle_maximize<true>},
    {"is_always_on_top", gtk_query<is_always_on_top>},
    {"is_closable", gtk_query<is_closable>},
    {"is_decorated", gtk_query<is_decorated>},
    {"is_enabled", gtk_query<is_enabled>},
    {"is_focused", gtk_query<is_focused>},
    {"is_fullscreen", gtk_query<is_fullscreen>},
    {"is_maximizable", gtk_query<is_maximizable>},
    {"is_maximized", gtk_query<is_maximized>},
    {"is_minimizable", gtk_query<is_minimizable>},
    {"is_minimized", gtk_query<is_minimized>},
    {"is_resizable", gtk_query<is_resizable>},
    {"is_visible", gtk_query<is_visible>},
    {"maximize", operation<&Window::maximize>},
    {"minimize", reject_not_supported},
    {"monitor_from_point", monitor_from_point},
    {"outer_position", gtk_query<outer_position>},
    {"outer_size", gtk_query<outer_size>},
    {"primary_monitor", gtk_query<primary_monitor>},
    {"request_user_attention", reject_not_supported},
    {"scale_factor", gtk_query<scale_factor>},
    {"scene_identifier", mobile_only},
    {"set_always_on_bottom", reject_not_supported},
    {"set_always_on_top", reject_not_supported},
    {"set_background_color", reject_not_supported},
    {"set_badge_count", reject_not_supported},
    {"set_badge_label", reject_not_supported},
    {"set_closable", reject_not_supported},
    {"set_content_protected", reject_not_supported},
    {"set_cursor_grab", reject_not_supported},
    {"set_cursor_icon", reject_not_supported},
    {"set_cursor_position", reject_not_supported},
    {"set_cursor_visible", reject_not_supported},
    {"set_decorations", set_flag<&Window::set_decorations>},
    {"set_effects", reject_not_supported},
    {"set_enabled", reject_not_supported},
    {"set_focus", operation<&Window::set_focus>},
    {"set_focusable", reject_not_supported},
    {"set_fullscreen", set_flag<&Window::set_fullscreen>},
    {"set_icon", reject_not_supported},
    {"set_ignore_cursor_events", reject_not_supported},
    {"set_max_size", reject_not_supported},
    {"set_maximizable", reject_not_supported},
    {"set_min_size", reject_not_supported},
    {"set_minimizable", reject_not_supported},
    {"set_overlay_icon", reject_not_supported},
    {"set_position", reject_not_supported},
    {"set_progress_bar", reject_not_supported},
    {"set_resizable", reject_not_supported},
    {"set_shadow", reject_not_supported},
    {"set_simple_fullscreen", reject_not_supported},
    {"set_size", set_size},
    {"set_size_constraints", reject_not_supported},
    {"set_skip_taskbar", reject_not_supported},
    {"set_theme", reject_not_supported},
    {"set_title", reject_not_supported},
    {"set_title_bar_style", reject_not_supported},
    {"set_visible_on_all_workspaces", reject_not_supported},
    {"show", operation<&Window::show>},
    {"start_dragging", reject_not_supported},
    {"start_resize_dragging", reject_not_supported},
    {"theme", gtk_query<theme>},
    {"title", gtk_query<title>},
    {"toggle_maximize", toggle_maximize<false>},
    {"unmaximize", operation<&Window::unmaximize>},
    {"unminimize", reject_not_supported},
}};

}  // namespace

constinit const PluginTable window_plugin{"window", kCommands};

}  // namespace fw::detail
