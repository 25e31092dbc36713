// The application's shared core: its context, handlers, windows by label and
// managed state. One per process, reachable from the framework's callbacks.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/framework.h"

typedef struct _GtkApplication GtkApplication;

namespace fw::detail {

struct WindowCore;

struct AppCore {
  AppContext context;
  CommandHandler handler;
  SetupHook setup;
  std::string invoke_key;  // per process, handed to every page API
  GtkApplication* toolkit = nullptr;  // main thread
  std::atomic<int> exit_status{0};

  // Windows by label. Adding and forgetting happen on the main thread; the
  // lock lets any thread look a window up.
  [[nodiscard]] Result<> add_window(std::shared_ptr<WindowCore> window);
  void forget_window(const WindowCore* window);
  [[nodiscard]] std::shared_ptr<WindowCore> find_window(std::string_view label) const;
  [[nodiscard]] std::vector<std::shared_ptr<WindowCore>> all_windows() const;
  // The window whose web view is `view`; main thread.
  [[nodiscard]] std::shared_ptr<WindowCore> window_of(const WebKitWebView* view) const;

  bool manage(std::type_index type, std::shared_ptr<void> value);
  [[nodiscard]] void* state(std::type_index type) const;

 private:
  mutable std::mutex windows_lock_;
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows_;
  mutable std::mutex state_lock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

// The running application (null before the builder runs).
[[nodiscard]] std::shared_ptr<AppCore> current_app();
void set_current_app(std::shared_ptr<AppCore> app);

}  // namespace fw::detail
