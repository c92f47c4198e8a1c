// The keyboard for a window the window manager made the active one, where
// XWayland's X input focus was left behind. sway 1.7 (Debian 12) shows a
// window that it hid and maps again as focused, and names it in
// _NET_ACTIVE_WINDOW, but leaves the X focus on the pointer root: keys then
// go to whatever X window the pointer is over, and the window never learns
// that it is active (nor, later, that it no longer is).
#pragma once

#include <gtk/gtk.h>

namespace vantle {

// After a map: for a short while, until the window manager has decided,
// takes the X input focus for the window if the window manager names it
// active while the focus sits on the pointer root or nowhere. Does nothing on
// other displays and never takes the focus from another window.
void repair_x_focus_after_map(GtkWindow* window);

}  // namespace vantle
