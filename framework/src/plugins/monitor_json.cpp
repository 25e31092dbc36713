/*
 * Describes GDK monitors as JSON for pages. Each query uses the window to reach its display or GDK
 * window, picks a GdkMonitor there and passes it to describe_monitor. A null monitor becomes a
 * JSON null, so the queries need no null check of their own. GDK reports geometry in application
 * pixels, so each monitor's own scale factor goes along with its rectangles.
 */
#include "plugins/monitor_json.h"

#include "plugins/plugin_call.h"

namespace fw::detail {
namespace {

Json rectangle(const GdkRectangle& r, int scale) {
  return {{"position", physical_position(r.x, r.y, scale)},
          {"size", physical_size(r.width, r.height, scale)}};
}

}  // namespace

Json describe_monitor(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Json out = rectangle(geometry, scale);
  // The model can be missing; the key is then still present, with null as its value.
  out["name"] = model ? Json(model) : Json(nullptr);
  out["scaleFactor"] = scale;
  out["workArea"] = rectangle(work, scale);
  return out;
}

Json current_monitor_of(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A widget that is not realized has no GdkWindow yet, so the primary monitor stands in.
  if (!surface) return primary_monitor_of(window);
  return describe_monitor(gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window)), surface));
}

Json primary_monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return describe_monitor(monitor);
}

Json all_monitors_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  Json out = Json::array();
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    out.push_back(describe_monitor(gdk_display_get_monitor(display, i)));
  }
  return out;
}

Json monitor_at_physical_point(GtkWindow* window, double x, double y) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    // A monitor at x 1920, 1280 wide, with scale 2 covers 3840 up to but not including 6400. Where
    // scaled areas overlap, the first monitor in display order wins.
    const double left = double(r.x) * scale, top = double(r.y) * scale;
    if (x >= left && y >= top && x < left + double(r.width) * scale && y < top + double(r.height) * scale) {
      return describe_monitor(monitor);
    }
  }
  return nullptr;
}

}  // namespace fw::detail
