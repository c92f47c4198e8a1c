/*
 * Builds the text of an XKB keymap that puts each given character alone on a key, in two passes,
 * keycodes then symbols, which must number the keys alike.
 */
#include "gtk/virtual_keymap.h"

#include <string.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string>

namespace vantle {

std::uint32_t character_keysym(char32_t character) {
  if (character == U'\n') return XKB_KEY_Return;
  if (character == U'\t') return XKB_KEY_Tab;
  return xkb_utf32_to_keysym(character);
}

SecretString virtual_keymap(std::u32string_view characters) {
  SecretString keymap;
  const std::size_t count = std::min(characters.size(), MAX_VIRTUAL_KEYS);
  keymap.append("xkb_keymap {\nxkb_keycodes \"vantle\" {\n minimum = 8;\n maximum = ");
  // Three characters give keycodes 9 to 11, so the maximum is 11; with none it is 9, still above
  // the minimum.
  keymap.append(std::to_string(8 + std::max<std::size_t>(count, 1)));
  keymap.append(";\n");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string line = " <K" + std::to_string(i + 1) + "> = " + std::to_string(9 + i) + ";\n";
    keymap.append(line);
  }
  keymap.append(
      "};\nxkb_types \"vantle\" { include \"complete\" };\n"
      "xkb_compatibility \"vantle\" { include \"complete\" };\n"
      "xkb_symbols \"vantle\" {\n");
  for (std::size_t i = 0; i < count; ++i) {
    char name[64] = {};
    // A keysym without a name leaves its key declared but without a symbol, so the keys after it
    // keep their numbers.
    if (xkb_keysym_get_name(character_keysym(characters[i]), name, sizeof name) <= 0) {
      explicit_bzero(name, sizeof name);
      continue;
    }
    keymap.append(" key <K" + std::to_string(i + 1) + "> { [ ");
    keymap.append(name);
    keymap.append(" ] };\n");
    explicit_bzero(name, sizeof name);
  }
  keymap.append("};\n};\n");
  return keymap;
}

}  // namespace vantle
