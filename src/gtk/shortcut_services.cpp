#include "gtk/shortcut_services.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <string_view>

#include "gtk/portal_shortcuts.h"
#include "gtk/x11_hotkey.h"

namespace vantle {
namespace {

class NoShortcuts final : public ShortcutService {
 public:
  bool add(std::string_view) override { return false; }
  void remove(std::string_view) override {}
  ShortcutStatus status() const override { return {ShortcutServiceKind::none, {}, {}}; }
};

bool is_x11_display() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

}  // namespace

// XDG_SESSION_TYPE decides when it says wayland or x11. With any other value, such as tty, or
// none, a non-empty WAYLAND_DISPLAY means Wayland.
bool is_wayland_session() {
  const char* type = g_getenv("XDG_SESSION_TYPE");
  if (type != nullptr && std::string_view(type) == "wayland") return true;
  if (type != nullptr && std::string_view(type) == "x11") return false;
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0';
}

std::unique_ptr<ShortcutService> choose_shortcut_service(ShortcutEvents events) {
  if (is_wayland_session()) {
    auto portal = PortalShortcuts::create({events.activation, events.status_changed});
    // Without a portal the choice ends here: it does not fall through to the X11 grab, even if GDK
    // itself runs on X11.
    if (portal != nullptr) return portal;
    return std::make_unique<NoShortcuts>();
  }
  if (is_x11_display()) return std::make_unique<X11Hotkeys>(std::move(events.activation));
  return std::make_unique<NoShortcuts>();
}

}  // namespace vantle
