#include "plugins/plugin_call.h"

#include <cmath>
#include <utility>

namespace fw::detail {

void answer(const Invoke& call, Result<Json> result) {
  if (result) {
    call.resolve(std::move(*result));
  } else {
    call.reject(std::move(result.error().message));
  }
}

void reject_not_supported(const Invoke& call) { call.reject(std::string(kNotSupported)); }

Error invalid_args(const Invoke& call, std::string_view key, std::string_view detail) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += call.command();
  text += "`: ";
  text += detail;
  return Error{std::move(text)};
}

Result<bool> arg_bool(const Invoke& call, std::string_view key) {
  // arg_json gives the framework's text for a missing key, arg_opt_bool the
  // one for a value of the wrong type.
  if (auto present = call.arg_json(key); !present) return std::unexpected(present.error());
  auto value = call.arg_opt_bool(key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::unexpected(invalid_args(call, key, "invalid type: null, expected a boolean"));
  return **value;
}

Result<Size> arg_logical_size(const Invoke& call, std::string_view key) {
  auto value = call.arg_json(key);
  if (!value) return std::unexpected(value.error());
  auto positive = [&](const char* name) {
    return value->is_object() && value->contains(name) && (*value)[name].is_number() &&
           (*value)[name].get<double>() > 0;
  };
  if (!positive("width") || !positive("height")) {
    return std::unexpected(invalid_args(call, key, "expected {width, height} of positive numbers"));
  }
  return Size{(*value)["width"].get<double>(), (*value)["height"].get<double>()};
}

Result<std::vector<std::string>> arg_string_list(const Invoke& call, std::string_view key) {
  auto value = call.arg_json(key);
  if (!value) return std::unexpected(value.error());
  if (!value->is_array()) return std::unexpected(invalid_args(call, key, "expected a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const Json& item : *value) {
    if (!item.is_string()) return std::unexpected(invalid_args(call, key, "expected a sequence of strings"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<Window> target_window(const Invoke& call) {
  auto label = call.arg_opt_string("label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return call.window();
  if (auto window = call.app().get_window(**label)) return *window;
  return fail("window `" + **label + "` not found");
}

void answer_from_gtk(const Invoke& call, const Window& window, GtkQuery fn) {
  auto ran = window.with_webview([call, fn = std::move(fn)](WebKitWebView* view) {
    GtkWidget* webview = GTK_WIDGET(view);
    GtkWidget* toplevel = webview ? gtk_widget_get_toplevel(webview) : nullptr;
    if (!toplevel || !GTK_IS_WINDOW(toplevel)) {
      call.reject("the web view is not in a window");
      return;
    }
    answer(call, fn(GTK_WINDOW(toplevel), webview));
  });
  if (!ran) call.reject(std::move(ran.error().message));
}

Json physical_position(double x, double y, int scale) {
  return {{"x", std::lround(x * scale)}, {"y", std::lround(y * scale)}};
}

Json physical_size(double width, double height, int scale) {
  return {{"width", std::lround(width * scale)}, {"height", std::lround(height * scale)}};
}

}  // namespace fw::detail
