// The keyboard for a window the window manager made the active one, where
// XWayland's X input focus was left behind. sway's XWayland window manager
// (wlroots 0.15, Debian 12) skips setting the X focus on a window it
// believes focused already: the last X window it focused, hidden while a
// Wayland window had the keyboard and shown again. It then names the window
// in _NET_ACTIVE_WINDOW, and draws it focused, while the X focus stays on
// the pointer root, so keys go to whatever X window the pointer is over and
// the window never learns it is active (nor, later, that it is not).
#pragma once

#include <gtk/gtk.h>

namespace vantle {

// After a map: for a short while, until the window manager has decided,
// takes the X input focus for the window if the window manager names it
// active while the focus sits on the pointer root or nowhere. Does nothing on
// other displays and never takes the focus from another window.
void repair_x_focus_after_map(GtkWindow* window);

}  // namespace vantle
