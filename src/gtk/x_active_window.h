// The window the window manager names active (_NET_ACTIVE_WINDOW on the
// root window), read through the libX11 that GTK has loaded.
#pragma once

#include <X11/Xlib.h>

namespace vantle {

// None when nothing is active or the property cannot be read; `supported`
// learns whether the window manager keeps the property at all.
Window net_active_window(Display* display, bool* supported = nullptr);

}  // namespace vantle
