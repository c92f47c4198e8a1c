/*
 * Writes an accelerator as a portal trigger, using the keysym name from x11_keysym_name.
 */
#include "gtk/xdg_trigger.h"

#include <array>
#include <utility>

namespace vantle {

std::optional<std::string> xdg_shortcut_trigger(const Accelerator& accelerator) {
  const std::string_view key = x11_keysym_name(accelerator.key);
  if (key.empty()) return std::nullopt;
  static constexpr std::array<std::pair<Modifier, std::string_view>, 4> names{{
      {MODIFIER_CONTROL, "CTRL"},
      {MODIFIER_ALT, "ALT"},
      {MODIFIER_SHIFT, "SHIFT"},
      {MODIFIER_SUPER, "LOGO"},
  }};
  std::string trigger;
  // The array sets the order, so "Shift+Ctrl+P" becomes "CTRL+SHIFT+p" however the modifiers were
  // first written.
  for (const auto& [modifier, name] : names) {
    if (accelerator.modifiers & modifier) trigger.append(name).append("+");
  }
  trigger.append(key);
  return trigger;
}

}  // namespace vantle
