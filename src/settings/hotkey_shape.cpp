/*
 * Counts the parts of a hotkey text and how many of them are modifiers, in a single pass.
 */
#include "settings/hotkey_shape.h"

#include "core/text.h"
#include "settings/accelerator.h"

namespace vantle {

std::expected<void, std::string> check_hotkey_shape(std::string_view text) {
  int parts = 0;
  int modifiers = 0;
  std::size_t start = 0;
  // The last part sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view part = trim(text.substr(start, plus - start));
    start = plus + 1;
    if (part.empty()) continue;
    ++parts;
    if (modifier_named(part) != 0) ++modifiers;
  }
  // "Alt+Shift+P" has 3 parts, 2 of them modifiers, and passes; "Alt+P" has 2 parts and fails.
  if (parts >= 3 && modifiers >= 2 && parts - modifiers >= 1) return {};
  return std::unexpected(HOTKEY_SHAPE_FAILURE);
}

}  // namespace vantle
