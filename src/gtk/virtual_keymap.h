// The keymap a virtual keyboard types a text with: each distinct character
// on a key of its own, at the plain level, so that no modifier is ever
// pressed and the user's layout does not matter. It names the characters of
// a secret, so it is a SecretString.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/secret_string.h"

namespace vantle {

// The keysym a character is typed with: its own where one exists (Tab for
// a tab, Return for a line break), else the Unicode keysym; 0 (NoSymbol)
// for a value that is no character.
std::uint32_t character_keysym(char32_t character);

// Keys at keycodes 9, 10, … (evdev codes 1, 2, …) for the characters in
// order; at most MAX_VIRTUAL_KEYS of them.
inline constexpr std::size_t MAX_VIRTUAL_KEYS = 240;
SecretString virtual_keymap(std::u32string_view characters);

}  // namespace vantle
