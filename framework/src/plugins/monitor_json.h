// Monitors as pages see them: name, position and size in physical pixels,
// the work area, and the scale factor.
#pragma once

#include <gtk/gtk.h>

#include "framework/framework.h"

namespace fw::detail {

[[nodiscard]] Json describe_monitor(GdkMonitor* monitor);
// The monitor showing most of the window; null when there is none.
[[nodiscard]] Json current_monitor_of(GtkWindow* window);
// The primary monitor, or the first one when none is marked primary.
[[nodiscard]] Json primary_monitor_of(GtkWindow* window);
[[nodiscard]] Json all_monitors_of(GtkWindow* window);
// The monitor that contains the point, given in physical pixels; null if none.
[[nodiscard]] Json monitor_at_physical_point(GtkWindow* window, double x, double y);

}  // namespace fw::detail
