// An accelerator written the way the desktop portal's GlobalShortcuts takes
// a preferred trigger (the XDG "shortcuts" format): upper-case modifier
// names and an xkb keysym name joined by "+", e.g. "CTRL+ALT+SHIFT+p".
#pragma once

#include <optional>
#include <string>

#include "host/accelerator.h"

namespace vantle {

// Absent for a key that has no keysym name.
std::optional<std::string> xdg_shortcut_trigger(const Accelerator& accelerator);

}  // namespace vantle
