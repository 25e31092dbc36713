/*
 * Builds a GTK window around a web view, turns its GTK signals into window events and carries out
 * the operations on it. build_window_core connects the handlers with a raw pointer to the core,
 * registers the core with the application and only then marks it alive. From there the handlers
 * pass events to notify, while the operations act directly on `window`. The destroy handler ends
 * this: it clears `alive`, takes the core out of the registry, tells the listeners and calls
 * detach, after which the core holds no GTK window or web view.
 */
#include "window_core.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <tuple>

#include "app_core.h"
#include "main_thread.h"
#include "page_scripts.h"
#include "web_view.h"

namespace fw::detail {
namespace {

// Rounds to the nearest whole pixel but not below 1, so 799.5 gives 800 and 0 gives 1.
int to_pixels(double logical) { return static_cast<int>(std::lround(std::max(1.0, logical))); }

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  static_cast<WindowCore*>(data)->notify(WindowEventKind::focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  static_cast<WindowCore*>(data)->notify(WindowEventKind::unfocused);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) noexcept {
  auto* w = static_cast<WindowCore*>(data);
  // The size asked for has arrived: after a request for 1000 by 700, an event still reporting 800
  // by 600 leaves the request pending.
  if (w->pending_size && *w->pending_size == std::pair(event->width, event->height)) w->pending_size.reset();
  // GTK sends configure events for moves and resizes alike, so each part is compared with the last
  // one seen. The stored values start at 0, so a first event at position 0, 0 sends no moved
  // event.
  if (event->width != w->last_width || event->height != w->last_height) {
    w->last_width = event->width;
    w->last_height = event->height;
    w->notify(WindowEventKind::resized);
  }
  if (event->x != w->last_x || event->y != w->last_y) {
    w->last_x = event->x;
    w->last_y = event->y;
    w->notify(WindowEventKind::moved);
  }
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
  static_cast<WindowCore*>(data)->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

// Returning FALSE lets GTK's default handler destroy the window, which leads to on_destroy;
// listeners hear of the request but cannot stop it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
  static_cast<WindowCore*>(data)->notify(WindowEventKind::close_requested);
  return FALSE;  // let it close
}

void on_destroy(GtkWidget*, gpointer data) noexcept {
  auto* w = static_cast<WindowCore*>(data);
  // Keep the core alive through the notification even if the registry held
  // the last reference.
  std::shared_ptr<AppCore> app = w->app.lock();
  // The lookup goes by label in the registry, so it must come before forget_window.
  std::shared_ptr<WindowCore> keep = app ? app->find_window(w->label) : nullptr;
  // Cleared before the listeners run, so an operation that a listener tries on this window is
  // refused or skipped.
  w->alive.store(false);
  if (app) app->forget_window(w);
  w->notify(WindowEventKind::destroyed);
  w->detach();
}

gboolean maximize_later(gpointer data) noexcept {
  auto* w = static_cast<WindowCore*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten here; otherwise detach
  // would try to remove a source that no longer exists.
  w->maximize_idle = 0;
  if (w->window) gtk_window_maximize(GTK_WINDOW(w->window));
  return G_SOURCE_REMOVE;
}

void set_icon(GtkWindow* window, const Icon& icon) {
  // An icon with too few bytes is ignored rather than read past its end: 32 by 32 pixels at 4
  // bytes each need 4096.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() < static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  // The bytes are constant program data: the pixbuf refers to them uncopied.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               static_cast<int>(icon.width) * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

WindowCore::~WindowCore() {
  if (maximize_idle) g_source_remove(maximize_idle);
}

void WindowCore::notify(WindowEventKind kind) {
  // A listener may register another one; iterate over a copy.
  auto current = listeners;
  for (const auto& listener : current) {
    // The signal handlers that call this are noexcept, so an exception leaving here would end the
    // program. Catching it per listener also lets the remaining listeners run.
    try {
      listener(WindowEvent{kind});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "framework: window event listener failed: %s\n", e.what());
    } catch (...) {
    }
  }
}

void WindowCore::detach() {
  if (maximize_idle) {
    g_source_remove(maximize_idle);
    maximize_idle = 0;
  }
  signals.clear();
  page_listeners.clear();
  app_listeners.clear();
  listeners.clear();
  webview.reset();
  window = nullptr;
}

// Leading slashes are dropped before one is put back, so "index.html", "/index.html" and
// "//index.html" give the same address. An empty path gives the origin and a slash.
std::string first_page_uri(const WebviewUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url;
  std::string path = std::get<AppUrl>(url).path;
  while (path.starts_with('/')) path.erase(0, 1);
  return std::string(own_content_origin()) + "/" + path;
}

Result<std::shared_ptr<WindowCore>> build_window_core(const std::shared_ptr<AppCore>& app,
                                                      WindowAttributes a) {
  require_main_thread("build_window");
  if (!is_valid_label(a.label)) {
    return fail("window label `" + a.label +
                "` is invalid: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  }
  if (app->find_window(a.label)) return fail("a window labelled `" + a.label + "` already exists");

  auto w = std::make_shared<WindowCore>();
  w->label = a.label;
  w->app = app;
  w->min_inner_size = a.min_inner_size;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = window;
  GtkWindow* gw = GTK_WINDOW(window);
  if (app->toolkit) gtk_window_set_application(gw, app->toolkit);
  gtk_window_set_title(gw, a.title.c_str());
  const Size size = a.inner_size.value_or(Size{800, 600});
  gtk_window_set_default_size(gw, to_pixels(size.width), to_pixels(size.height));
  gtk_window_set_resizable(gw, a.resizable);
  gtk_window_set_decorated(gw, a.decorations);
  gtk_window_set_focus_on_map(gw, a.focused);
  set_icon(gw, app->context.window_icon);

  // The callback goes to the web view, which the core owns, so a strong reference in it could keep
  // the core alive for good.
  std::weak_ptr<WindowCore> weak = w;
  WebViewSpec spec;
  spec.scripts = web_view_scripts(app->context, app->invoke_key, a.init_scripts);
  spec.first_uri = first_page_uri(a.url);
  spec.on_load_committed = [weak](const std::string& uri) {
    if (auto self = weak.lock()) {
      // The document that registered them is gone.
      self->page_listeners.clear();
      self->app_listeners.clear();
      self->shown = shown_page_of(uri);
    }
  };
  w->webview = WebView::create(app->context, std::move(spec));
  GtkWidget* view = w->webview->widget();
  if (a.min_inner_size) {
    gtk_widget_set_size_request(view, to_pixels(a.min_inner_size->width), to_pixels(a.min_inner_size->height));
  }
  gtk_container_add(GTK_CONTAINER(window), view);

  auto connect = [&](const char* signal, GCallback callback) {
    w->signals.emplace_back(window, g_signal_connect(window, signal, callback, w.get()));
  };
  connect("focus-in-event", G_CALLBACK(on_focus_in));
  connect("focus-out-event", G_CALLBACK(on_focus_out));
  connect("configure-event", G_CALLBACK(on_configure));
  connect("window-state-event", G_CALLBACK(on_window_state));
  connect("delete-event", G_CALLBACK(on_delete));
  connect("destroy", G_CALLBACK(on_destroy));

  if (auto added = app->add_window(w); !added) {
    // This core was never registered or alive, so its connections are dropped before the window is
    // destroyed, and detach is called directly.
    w->signals.clear();
    gtk_widget_destroy(window);
    w->detach();
    return std::unexpected(added.error());
  }
  w->alive.store(true);

  if (a.visible) {
    gtk_widget_show_all(window);
    if (a.focused) gtk_window_present(gw);
  } else {
    gtk_widget_show(view);
  }
  if (a.maximized) w->maximize_idle = g_idle_add(maximize_later, w.get());
  return w;
}

void window_show(WindowCore& w) { gtk_widget_show_all(w.window); }
void window_hide(WindowCore& w) { gtk_widget_hide(w.window); }
// Goes through delete-event, so listeners get close_requested before destroyed.
void window_close(WindowCore& w) { gtk_window_close(GTK_WINDOW(w.window)); }
void window_focus(WindowCore& w) { gtk_window_present(GTK_WINDOW(w.window)); }
void window_maximize(WindowCore& w) { gtk_window_maximize(GTK_WINDOW(w.window)); }
void window_unmaximize(WindowCore& w) { gtk_window_unmaximize(GTK_WINDOW(w.window)); }

void window_fullscreen(WindowCore& w, bool on) {
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(w.window));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(w.window));
  }
}

void window_decorations(WindowCore& w, bool on) { gtk_window_set_decorated(GTK_WINDOW(w.window), on); }

void window_inner_size(WindowCore& w, Size size) {
  w.pending_size = std::pair(to_pixels(size.width), to_pixels(size.height));
  gtk_window_resize(GTK_WINDOW(w.window), w.pending_size->first, w.pending_size->second);
}

void window_center(WindowCore& w) {
  GtkWindow* gw = GTK_WINDOW(w.window);
  GdkDisplay* display = gtk_widget_get_display(w.window);
  GdkWindow* surface = gtk_widget_get_window(w.window);
  // A window not yet realized has no GdkWindow, so the primary monitor is tried, then the first
  // one. With no monitor at all, the placement is left to GTK.
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) {
    gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    return;
  }
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  if (w.pending_size) {
    std::tie(width, height) = *w.pending_size;
  } else {
    gtk_window_get_size(gw, &width, &height);
  }
  // For a work area of 1920 by 1040 at 0, 40 and a window of 800 by 600, x is 0 + 560 and y is 40
  // + 220.
  gtk_window_move(gw, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

WindowState window_state(const WindowCore& w) {
  GtkWindow* gw = GTK_WINDOW(w.window);
  WindowState s;
  if (const char* title = gtk_window_get_title(gw)) s.title = title;
  int width = 0, height = 0;
  gtk_window_get_size(gw, &width, &height);
  s.inner_size = Size{static_cast<double>(width), static_cast<double>(height)};
  s.min_inner_size = w.min_inner_size;
  s.maximized = gtk_window_is_maximized(gw);
  // GTK 3 has no getter for this, so the answer is the flag that on_window_state keeps.
  s.fullscreen = w.fullscreen;
  s.decorated = gtk_window_get_decorated(gw);
  s.visible = gtk_widget_get_visible(w.window);
  s.focused = gtk_window_has_toplevel_focus(gw);
  s.resizable = gtk_window_get_resizable(gw);
  return s;
}

}  // namespace fw::detail
