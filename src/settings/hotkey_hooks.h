// The hotkey's entry points for the shell: registration at start-up, the
// callback for presses and releases of the registered combination, and the
// text the settings snapshot shows.
#pragma once

#include <optional>
#include <string>

#include "settings/hotkey_workflow.h"

namespace vantle {

// Start-up step: registers the saved hotkey, or a built-in candidate when it
// cannot be had, and records the result. The preferences are not changed.
void setup_hotkey(HotkeyContext& context);

// A press toggles the overlay; a release does nothing.
void on_hotkey_event(HotkeyContext& context, bool pressed);

std::optional<std::string> current_hotkey(HotkeyRecord& hotkey);

}  // namespace vantle
