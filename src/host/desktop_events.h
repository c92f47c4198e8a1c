// What the desktop reports to the application: page calls, tray clicks,
// close requests, destroyed windows, hotkey presses and changes of the
// shortcut service, copies to the clipboard and the screen locking. All of
// them run on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "host/reply.h"
#include "host/shortcut_service.h"

namespace vantle {

struct DesktopEvents {
  std::function<void(std::string_view command, Json args, Reply reply)> invoke;
  std::function<void(std::string_view id)> tray_entry;
  // True when the application keeps the window (the close is prevented).
  std::function<bool(std::string_view label)> close_requested;
  std::function<void(std::string_view label)> window_destroyed;
  std::function<void(bool pressed)> hotkey;
  // What carries the hotkey, or what the desktop bound, changed.
  std::function<void(const ShortcutStatus& status)> shortcut_service_changed;
  // Asked before a page puts what it read of the vault on the clipboard:
  // false once the session it was read in has ended.
  std::function<bool()> copy_may_land;
  // A page put a copied secret on the clipboard.
  std::function<void()> secret_copied;
  // The screen locked or the machine is about to sleep (while watched).
  std::function<void()> screen_locked;
  // Asked at every page load: the one origin the page may show site icons
  // from, or nullopt for none.
  std::function<std::optional<std::string>()> site_icon_origin;
};

}  // namespace vantle
