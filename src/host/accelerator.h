// The accelerator grammar every shortcut service host shares: key names
// joined by "+", each compared without regard to ASCII case and trimmed of
// white space. It yields the held modifiers and the one other key, named the
// way the settings page names keys, plus the X11 keysym name for that key.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

enum Modifier : unsigned {
  MODIFIER_ALT = 1u << 0,
  MODIFIER_SHIFT = 1u << 1,
  MODIFIER_CONTROL = 1u << 2,
  // The logo key: Command, Cmd, Super and Meta all stand for it on Linux.
  MODIFIER_SUPER = 1u << 3,
};

struct Accelerator {
  // A mask of `Modifier` bits.
  unsigned modifiers = 0;
  // The key's canonical name, e.g. "P", "5", "F12", "Space", "ArrowUp",
  // "BracketLeft", "NumpadAdd", "MediaPlayPause".
  std::string key;

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// The parts of an accelerator text: the texts between "+" signs, trimmed,
// empty ones (as in "Alt++P") dropped.
std::vector<std::string_view> accelerator_parts(std::string_view text);

// The modifier bit a part names ("alt", "ctrl", "cmdorctrl", ...; any ASCII
// case), or 0 when the part is not a modifier name.
unsigned modifier_named(std::string_view part);

// Parses an accelerator text. Empty parts (as in "Alt++P") are skipped; a
// text needs exactly one non-modifier key. The failure text is for
// diagnostics only, never shown to the user.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// The name XStringToKeysym understands for a canonical key name, e.g. "p",
// "F12", "space", "Up", "bracketleft", "KP_Add", "XF86AudioPlay"; empty for
// a name that `parse_accelerator` does not produce.
std::string_view x11_keysym_name(std::string_view key);

}  // namespace vantle
