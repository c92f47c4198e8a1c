/*
 * Chooses a monitor by the pointer, then by the primary setting, then by index, and does the
 * arithmetic between a window's corner and its middle.
 */
#include "gtk/monitor_placement.h"

#include <gdk/gdkx.h>

namespace vantle {

GdkMonitor* monitor_in_use(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer != nullptr) {
    GdkScreen* screen = nullptr;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    if (screen != nullptr) return gdk_display_get_monitor_at_point(display, x, y);
  }
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary != nullptr ? primary : gdk_display_get_monitor(display, 0);
}

std::pair<int, int> centred_on(GdkMonitor* monitor, int width, int height) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // An 800 by 600 window in a 1920 by 1040 work area at (1920, 0) goes to (2480, 220); a window
  // larger than the area starts before the area's corner.
  return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2};
}

GdkMonitor* monitor_showing(GdkDisplay* display, std::pair<int, int> at, int width, int height) {
  return gdk_display_get_monitor_at_point(display, at.first + width / 2, at.second + height / 2);
}

}  // namespace vantle
