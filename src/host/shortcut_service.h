// The global shortcut service behind Host: what carries the hotkey on this
// desktop, and the shape of a press it reports. The X11 grab decides the
// combination itself; a desktop portal only takes a preferred trigger and
// tells afterwards which trigger the desktop bound.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantle {

enum class ShortcutServiceKind {
  // Passive key grabs on an X11 session.
  x11_grab,
  // The desktop portal's GlobalShortcuts on a Wayland session.
  portal,
  // Nothing: the desktop's own keyboard settings must run `vantle --toggle`.
  none,
};

std::string_view shortcut_service_name(ShortcutServiceKind kind);

struct ShortcutStatus {
  ShortcutServiceKind kind = ShortcutServiceKind::none;
  // The trigger the desktop reports for the bound shortcut, in its own
  // words; absent while nothing is bound or the service does not say.
  std::optional<std::string> trigger;
  // Why the desktop refused or failed the shortcut, in its own words where
  // it gave any; absent unless its last answer was a refusal.
  std::optional<std::string> failure;

  friend bool operator==(const ShortcutStatus&, const ShortcutStatus&) = default;
};

// A press or release of the registered shortcut, with what lets the window
// it shows take the focus: the X server time of the key event, or the
// activation token the desktop handed over with it.
struct ShortcutActivation {
  bool pressed = false;
  std::uint32_t time = 0;
  std::string activation_token;
};

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;

  // False when the text does not parse or the service refuses it.
  virtual bool add(std::string_view accelerator) = 0;
  // Presses of a removed accelerator are no longer reported.
  virtual void remove(std::string_view accelerator) = 0;
  virtual ShortcutStatus status() const = 0;
};

inline std::string_view shortcut_service_name(ShortcutServiceKind kind) {
  switch (kind) {
    case ShortcutServiceKind::x11_grab:
      return "x11";
    case ShortcutServiceKind::portal:
      return "portal";
    case ShortcutServiceKind::none:
      break;
  }
  return "none";
}

}  // namespace vantle
