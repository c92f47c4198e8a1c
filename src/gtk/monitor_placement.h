// Where a centred window opens: in the middle of the work area of the
// monitor the user is looking at, taken to be the one with the pointer (the
// primary one when the pointer cannot be read). Only an X11 display lets a
// program place its windows; on Wayland the compositor does.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <utility>

namespace vantle {

// The monitor with the pointer; nullptr where windows cannot be placed.
GdkMonitor* monitor_in_use(GdkDisplay* display);

// The top-left corner that centres a window of this size on the monitor.
std::pair<int, int> centred_on(GdkMonitor* monitor, int width, int height);

// The monitor under the middle of a window of this size at this place.
GdkMonitor* monitor_showing(GdkDisplay* display, std::pair<int, int> at, int width, int height);

}  // namespace vantle
