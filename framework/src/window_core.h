// One window with its web view: built from attributes, its GTK signals, and
// the operations on it. Everything here runs on the main thread except
// reading `label` and `alive`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <weburl/url.h>

#include "framework/framework.h"
#include "glib_ptr.h"

typedef struct _GtkWidget GtkWidget;

namespace fw::detail {

struct AppCore;
class WebView;

// The page a window shows, as it committed. Taken apart once per commit, so
// that no page call parses it again.
struct ShownPage {
  std::string address;                     // "" before the first commit
  std::shared_ptr<const weburl::url> url;  // the address parsed; null when it does not parse
  std::string origin;                      // the origin page calls from it carry, as text
};

// The page's event listeners, by event name, as admitted `listen` calls
// registered them; dropped when a new page commits.
using PageListeners = std::map<std::string, std::set<std::uint32_t>, std::less<>>;

struct WindowCore {
  std::string label;
  std::weak_ptr<AppCore> app;
  std::atomic<bool> alive{false};

  // Main thread only.
  GtkWidget* window = nullptr;
  std::unique_ptr<WebView> webview;
  std::vector<std::function<void(const WindowEvent&)>> listeners;
  PageListeners page_listeners;
  // The page's app-level listeners, id -> event; dropped when a new page
  // commits. Ids count up for the window's whole life.
  std::map<std::uint64_t, std::string> app_listeners;
  std::uint64_t last_app_listener_id = 0;
  // What the window shows: only a commit changes it, never a load that is
  // still pending.
  ShownPage shown;
  std::vector<SignalConnection> signals;
  guint maximize_idle = 0;
  bool fullscreen = false;
  std::optional<Size> min_inner_size;
  // The inner size last asked for, in pixels, until the window reports it:
  // the window manager answers a resize later, and centring must not use
  // the size the window had before.
  std::optional<std::pair<int, int>> pending_size;
  int last_x = 0, last_y = 0, last_width = 0, last_height = 0;

  ~WindowCore();

  // Sends a window event to the listeners (main thread).
  void notify(WindowEventKind kind);
  // Forgets GTK and WebKit objects after the window was destroyed.
  void detach();
};

// The shown page of a committed address.
[[nodiscard]] ShownPage shown_page_of(std::string address);

// The origin of a call as text, in the form ShownPage::origin has.
[[nodiscard]] std::string origin_text(const CallOrigin& origin);

// Whether `origin` is the origin of the page `window` shows, the one its last
// committed address has (main thread).
[[nodiscard]] bool is_from_shown_page(const CallOrigin& origin, const WindowCore& window);

// Builds a window in the running application (main thread).
Result<std::shared_ptr<WindowCore>> build_window_core(const std::shared_ptr<AppCore>& app,
                                                      WindowAttributes attributes);

// The address a first page of the attributes stands for.
[[nodiscard]] std::string first_page_uri(const WebviewUrl& url);

// Operations (main thread; the window is alive).
void window_show(WindowCore& w);
void window_hide(WindowCore& w);
void window_close(WindowCore& w);
void window_focus(WindowCore& w);
void window_maximize(WindowCore& w);
void window_unmaximize(WindowCore& w);
void window_fullscreen(WindowCore& w, bool on);
void window_decorations(WindowCore& w, bool on);
void window_inner_size(WindowCore& w, Size size);
void window_center(WindowCore& w);
[[nodiscard]] WindowState window_state(const WindowCore& w);

}  // namespace fw::detail
