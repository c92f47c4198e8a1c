#include "gtk/activation_token.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <string>

namespace vantle {

void use_activation_token(std::string_view token) {
  if (token.empty()) return;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  const std::string text(token);
  // GDK hands it to the window manager with the next window mapped or
  // presented: as _NET_STARTUP_ID on X11, through xdg-activation on Wayland.
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_set_startup_notification_id(display, text.c_str());
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    gdk_wayland_display_set_startup_notification_id(display, text.c_str());
#endif
}

}  // namespace vantle
