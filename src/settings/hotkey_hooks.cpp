/*
 * Registers the hotkey at start-up, turns its presses into overlay toggles and hands out copies of
 * the registered text.
 */
#include "settings/hotkey_hooks.h"

#include "settings/hotkey_registration.h"

namespace vantle {

void setup_hotkey(HotkeyContext& context) {
  // Read under the preferences lock, which is released before registering.
  std::optional<std::string> saved = read_hotkey(context.preferences);
  std::optional<std::string> registered = register_with_fallbacks(context.host, saved);
  // Locked only to store the result, after the host calls are done. When nothing registered, this
  // stores nullopt.
  context.hotkey.lock()->current = std::move(registered);
}

void on_hotkey_event(HotkeyContext& context, bool pressed) {
  if (pressed && context.toggle_overlay) context.toggle_overlay();
}

std::optional<std::string> current_hotkey(HotkeyRecord& hotkey) {
  return hotkey.with([](HotkeyState& state) { return state.current; });
}

}  // namespace vantle
