/*
 * Keeps the process-wide pointer to the running application and the core's two tables, windows by
 * label and managed values by type. Each has its own mutex, held only for the lookup or change
 * itself. Lookups hand out shared pointers or copies, except for managed state, which is returned
 * as a raw pointer.
 */
#include "app_core.h"

#include "web_view.h"
#include "window_core.h"

namespace fw::detail {
namespace {
std::mutex g_current_lock;
std::shared_ptr<AppCore> g_current;
}  // namespace

std::shared_ptr<AppCore> current_app() {
  std::lock_guard guard(g_current_lock);
  return g_current;
}

void set_current_app(std::shared_ptr<AppCore> app) {
  std::lock_guard guard(g_current_lock);
  g_current = std::move(app);
}

Result<> AppCore::add_window(std::shared_ptr<WindowCore> window) {
  std::lock_guard guard(windows_lock_);
  auto [at, inserted] = windows_.try_emplace(window->label, window);
  if (!inserted) return fail("a window labelled `" + window->label + "` already exists");
  return {};
}

// The label alone is not enough: a window refused by add_window as a duplicate must not remove the
// one that holds the label, so the pointers are compared too.
void AppCore::forget_window(const WindowCore* window) {
  std::lock_guard guard(windows_lock_);
  auto at = windows_.find(window->label);
  if (at != windows_.end() && at->second.get() == window) windows_.erase(at);
}

std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) const {
  std::lock_guard guard(windows_lock_);
  auto at = windows_.find(label);
  return at == windows_.end() ? nullptr : at->second;
}

std::vector<std::shared_ptr<WindowCore>> AppCore::all_windows() const {
  std::lock_guard guard(windows_lock_);
  std::vector<std::shared_ptr<WindowCore>> out;
  out.reserve(windows_.size());
  for (const auto& [label, window] : windows_) out.push_back(window);
  return out;
}

std::shared_ptr<WindowCore> AppCore::window_of(const WebKitWebView* view) const {
  std::lock_guard guard(windows_lock_);
  for (const auto& [label, window] : windows_) {
    // A window can be listed before it has a web view; it is then skipped.
    if (window->webview && window->webview->view() == view) return window;
  }
  return nullptr;
}

bool AppCore::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard guard(state_lock_);
  // The first value of a type wins; a second one is dropped and the result is false.
  return states_.try_emplace(type, std::move(value)).second;
}

void* AppCore::state(std::type_index type) const {
  std::lock_guard guard(state_lock_);
  auto at = states_.find(type);
  return at == states_.end() ? nullptr : at->second.get();
}

}  // namespace fw::detail
