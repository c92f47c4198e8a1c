// Which keys type a text on the active keyboard layout. A character the
// layout has is typed with its own key, Shift held for the second level; a
// character it lacks goes through a spare key (a keycode with no symbols)
// that is bound to that character for the moment, as many at once as there
// are spare keys, in batches when the text needs more. The plan holds the
// text in another form, so it lives in wiped buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/secret_string.h"

namespace vantle {

// One key of the layout and the character it types at one level (0: plain,
// 1: with Shift).
struct KeySlot {
  std::uint8_t keycode;
  std::uint8_t level;
  char32_t character;
};

struct KeyBatch {
  // The characters bound for this batch, the first to the first spare
  // keycode given, and so on; never more than there are spare keycodes.
  SecretCodePoints bindings;
  // Each stroke as keycode | SHIFT_BIT.
  SecretCodePoints strokes;
};

inline constexpr char32_t SHIFT_BIT = 0x100;

struct KeyPlan {
  std::vector<KeyBatch> batches;
};

// The plan for `text` (code points); an empty plan when there are no spare
// keys and the layout lacks a character. The layout's own key wins; among
// several, the plain level, then the lowest keycode.
KeyPlan plan_keys(std::span<const KeySlot> layout, std::span<const std::uint8_t> spare,
                  std::u32string_view text);

}  // namespace vantle
