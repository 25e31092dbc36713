// Helpers the core plugins share for taking arguments and answering calls.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"

namespace fw::detail {

inline constexpr std::string_view kNotSupported = "not supported on this shell";

// Resolves with the value or rejects with the error's message.
void answer(const Invoke& call, Result<Json> result);
void reject_not_supported(const Invoke& call);

// The framework's argument error for `key` of this call's command.
[[nodiscard]] Error invalid_args(const Invoke& call, std::string_view key, std::string_view detail);
// A required boolean.
[[nodiscard]] Result<bool> arg_bool(const Invoke& call, std::string_view key);
// A required {width, height} of positive numbers, in logical pixels.
[[nodiscard]] Result<Size> arg_logical_size(const Invoke& call, std::string_view key);
// A required array of strings.
[[nodiscard]] Result<std::vector<std::string>> arg_string_list(const Invoke& call, std::string_view key);

// The window named by the optional "label" argument, else the calling one.
[[nodiscard]] Result<Window> target_window(const Invoke& call);

// Runs fn on the main thread with the window's toplevel and its web view and
// answers the call with fn's result.
using GtkQuery = std::function<Result<Json>(GtkWindow* window, GtkWidget* webview)>;
void answer_from_gtk(const Invoke& call, const Window& window, GtkQuery fn);

// Runs op (Result<>(const Window&)) on the target window; answers null once
// it succeeded, else its error.
template <class Op>
void on_target(const Invoke& call, Op op) {
  auto window = target_window(call);
  if (!window) return call.reject(window.error().message);
  Result<> done = op(*window);
  if (!done) return call.reject(done.error().message);
  call.resolve(nullptr);
}

// A table entry that answers a GTK query about the target window.
template <Result<Json> (*Query)(GtkWindow*, GtkWidget*)>
void gtk_query(const Invoke& call) {
  auto window = target_window(call);
  if (!window) return call.reject(window.error().message);
  answer_from_gtk(call, *window, Query);
}

// Logical pixels times the scale factor, rounded: what pages see.
[[nodiscard]] Json physical_position(double x, double y, int scale);
[[nodiscard]] Json physical_size(double width, double height, int scale);

}  // namespace fw::detail
