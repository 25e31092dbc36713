// The webview plugin. Each window holds one web view, and the web view
// carries its window's label. Positions and sizes are physical pixels. The
// developer tools and the zoom go through the framework's web view, which
// alone speaks to WebKit; developer extras are switched on only when a page
// asks for the tools.
#include <array>
#include <functional>

#include "plugins/plugin_call.h"
#include "plugins/plugin_table.h"
#include "web_view.h"
#include "window_core.h"

namespace fw::detail {
namespace {

void get_all_webviews(const Invoke& call) {
  Json out = Json::array();
  for (const Window& window : call.app().windows()) {
    out.push_back({{"label", window.label()}, {"windowLabel", window.label()}});
  }
  call.resolve(std::move(out));
}

Result<Json> webview_position(GtkWindow* w, GtkWidget* webview) {
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(webview, GTK_WIDGET(w), 0, 0, &x, &y)) x = y = 0;
  return physical_position(x, y, gtk_widget_get_scale_factor(webview));
}

Result<Json> webview_size(GtkWindow*, GtkWidget* webview) {
  return physical_size(gtk_widget_get_allocated_width(webview), gtk_widget_get_allocated_height(webview),
                       gtk_widget_get_scale_factor(webview));
}

// Runs op with the target window's web view on the main thread, then
// answers null.
void on_web_view(const Invoke& call, std::function<void(WebView&)> op) {
  auto window = target_window(call);
  if (!window) return call.reject(window.error().message);
  auto ran = window->with_webview([call, core = window->core(), op = std::move(op)](WebKitWebView*) {
    if (!core->webview) return call.reject("the web view is gone");
    op(*core->webview);
    call.resolve(nullptr);
  });
  if (!ran) call.reject(ran.error().message);
}

void toggle_devtools(const Invoke& call) {
  on_web_view(call, [](WebView& view) { view.toggle_inspector(); });
}

Result<Json> focus(GtkWindow*, GtkWidget* webview) {
  gtk_widget_grab_focus(webview);
  return nullptr;
}
Result<Json> show(GtkWindow*, GtkWidget* webview) {
  gtk_widget_show(webview);
  return nullptr;
}
Result<Json> hide(GtkWindow*, GtkWidget* webview) {
  gtk_widget_hide(webview);
  return nullptr;
}

// {value: number}, the zoom factor (1 is 100 %).
void set_zoom(const Invoke& call) {
  auto value = call.arg_number("value");
  if (!value) return call.reject(value.error().message);
  if (!(*value > 0)) return call.reject(invalid_args(call, "value", "expected a positive number").message);
  on_web_view(call, [zoom = *value](WebView& view) { view.set_zoom(zoom); });
}

void clear_all_browsing_data(const Invoke& call) {
  on_target(call, [](const Window& window) { return window.clear_all_browsing_data(); });
}

constexpr std::array<PluginCommand, 18> kCommands{{
    {"clear_all_browsing_data", clear_all_browsing_data},
    {"create_webview", reject_not_supported},
    {"create_webview_window", reject_not_supported},
    {"get_all_webviews", get_all_webviews},
    {"internal_toggle_devtools", toggle_devtools},
    {"print", reject_not_supported},
    {"reparent", reject_not_supported},
    {"set_webview_auto_resize", reject_not_supported},
    {"set_webview_background_color", reject_not_supported},
    {"set_webview_focus", gtk_query<focus>},
    {"set_webview_position", reject_not_supported},
    {"set_webview_size", reject_not_supported},
    {"set_webview_zoom", set_zoom},
    {"webview_close", reject_not_supported},
    {"webview_hide", gtk_query<hide>},
    {"webview_position", gtk_query<webview_position>},
    {"webview_show", gtk_query<show>},
    {"webview_size", gtk_query<webview_size>},
}};

}  // namespace

constinit const PluginTable webview_plugin{"webview", kCommands};

}  // namespace fw::detail
