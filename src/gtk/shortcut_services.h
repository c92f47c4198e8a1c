// Picks the global shortcut service for this session: the X11 grab on an X11
// session; on a Wayland session the desktop portal when it offers
// GlobalShortcuts (an X11 grab there would only see keys while one of our own
// windows has the focus); otherwise none, and the desktop's own keyboard
// settings bind `vantle --toggle` instead.
#pragma once

#include <functional>
#include <memory>

#include "host/shortcut_service.h"

namespace vantle {

struct ShortcutEvents {
  std::function<void(const ShortcutActivation&)> activation;
  std::function<void(const ShortcutStatus&)> status_changed;
};

// GTK must be initialised first.
std::unique_ptr<ShortcutService> choose_shortcut_service(ShortcutEvents events);

// Whether the user's session runs on Wayland, whichever backend GDK uses.
bool is_wayland_session();

}  // namespace vantle
