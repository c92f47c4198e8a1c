/*
 * Goes through the text once and adds each stroke to the last batch, so the batches follow the
 * order of the text. A spare key's place in `bindings` is also its place in `spare`, and a new
 * batch opens when a new character finds every spare key taken.
 */
#include "gtk/key_plan.h"

#include <optional>

namespace vantle {
namespace {

std::optional<char32_t> layout_stroke(std::span<const KeySlot> layout, char32_t character) {
  std::optional<KeySlot> best;
  for (const KeySlot& slot : layout) {
    if (slot.character != character) continue;
    if (!best || slot.level < best->level ||
        (slot.level == best->level && slot.keycode < best->keycode)) {
      best = slot;
    }
  }
  if (!best) return std::nullopt;
  // Keycode 38 gives 0x26 plain and 0x126 with Shift.
  return static_cast<char32_t>(best->keycode) | (best->level == 1 ? SHIFT_BIT : 0);
}

}  // namespace

KeyPlan plan_keys(std::span<const KeySlot> layout, std::span<const std::uint8_t> spare,
                  std::u32string_view text) {
  KeyPlan plan;
  plan.batches.emplace_back();
  for (char32_t character : text) {
    if (auto stroke = layout_stroke(layout, character)) {
      plan.batches.back().strokes.push_back(*stroke);
      continue;
    }
    // No batch at all marks failure; an empty text still has one empty batch.
    if (spare.empty()) return KeyPlan{};
    std::size_t index = plan.batches.back().bindings.view().find(character);
    if (index == std::u32string_view::npos) {
      if (plan.batches.back().bindings.size() == spare.size()) plan.batches.emplace_back();
      index = plan.batches.back().bindings.size();
      plan.batches.back().bindings.push_back(character);
    }
    plan.batches.back().strokes.push_back(static_cast<char32_t>(spare[index]));
  }
  return plan;
}

}  // namespace vantle
