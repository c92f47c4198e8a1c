/*
 * Turns accelerator text into a modifier mask and one canonical key name, and maps that name to an
 * X11 keysym name. parse_accelerator splits the text with accelerator_parts and tries each part as
 * a modifier, then as a key through key_named, which consults numbered_key, NAMED_KEYS and
 * KEY_ALIASES in turn. The canonical names link the two halves: what parsing stores is what
 * x11_keysym_name later looks up, with exact case.
 */
#include "host/accelerator.h"

#include <array>
#include <charconv>
#include <optional>

#include "core/text.h"

namespace vantle {
namespace {

// Names are kept in lower case, because modifier_named lowers only the part it is given.
struct ModifierName {
  std::string_view name;
  unsigned bit;
};

// CommandOrControl is Control here: on Linux the logo key is not the
// platform's command key.
constexpr std::array<ModifierName, 11> MODIFIER_NAMES{{
    {"alt", MODIFIER_ALT},
    {"option", MODIFIER_ALT},
    {"shift", MODIFIER_SHIFT},
    {"ctrl", MODIFIER_CONTROL},
    {"control", MODIFIER_CONTROL},
    {"cmdorctrl", MODIFIER_CONTROL},
    {"commandorcontrol", MODIFIER_CONTROL},
    {"cmd", MODIFIER_SUPER},
    {"command", MODIFIER_SUPER},
    {"super", MODIFIER_SUPER},
    {"meta", MODIFIER_SUPER},
}};

// `name` is the spelling parsing returns; key_named matches it in any case, x11_keysym_name only
// exactly.
struct NamedKey {
  std::string_view name;
  std::string_view keysym;
};

// The key codes the settings page passes through unchanged, besides
// letters, digits, F1-F24 and Numpad0-Numpad9.
constexpr std::array<NamedKey, 45> NAMED_KEYS{{
    {"Backquote", "grave"},
    {"Backslash", "backslash"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
    {"Comma", "comma"},
    {"Equal", "equal"},
    {"Minus", "minus"},
    {"Period", "period"},
    {"Quote", "apostrophe"},
    {"Semicolon", "semicolon"},
    {"Slash", "slash"},
    {"Space", "space"},
    {"Tab", "Tab"},
    {"Enter", "Return"},
    {"Backspace", "BackSpace"},
    {"Delete", "Delete"},
    {"End", "End"},
    {"Home", "Home"},
    {"Insert", "Insert"},
    {"PageDown", "Page_Down"},
    {"PageUp", "Page_Up"},
    {"PrintScreen", "Print"},
    {"ScrollLock", "Scroll_Lock"},
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Escape", "Escape"},
    {"NumLock", "Num_Lock"},
    {"NumpadAdd", "KP_Add"},
    {"NumpadDecimal", "KP_Decimal"},
    {"NumpadDivide", "KP_Divide"},
    {"NumpadEnter", "KP_Enter"},
    {"NumpadEqual", "KP_Equal"},
    {"NumpadMultiply", "KP_Multiply"},
    {"NumpadSubtract", "KP_Subtract"},
    {"AudioVolumeDown", "XF86AudioLowerVolume"},
    {"AudioVolumeUp", "XF86AudioRaiseVolume"},
    {"AudioVolumeMute", "XF86AudioMute"},
    {"MediaPlay", "XF86AudioPlay"},
    {"MediaPause", "XF86AudioPause"},
    // X has no separate play/pause keysym; that key sends XF86AudioPlay.
    {"MediaPlayPause", "XF86AudioPlay"},
    {"MediaStop", "XF86AudioStop"},
    {"MediaTrackNext", "XF86AudioNext"},
    {"MediaTrackPrevious", "XF86AudioPrev"},
}};

// `name` has to equal a NAMED_KEYS name, or the parsed key would have no keysym name.
struct KeyAlias {
  std::string_view alias;  // lower case
  std::string_view name;
};

// Other spellings that hand-written accelerators commonly use.
constexpr std::array<KeyAlias, 28> KEY_ALIASES{{
    {"esc", "Escape"},
    {"return", "Enter"},
    {"up", "ArrowUp"},
    {"down", "ArrowDown"},
    {"left", "ArrowLeft"},
    {"right", "ArrowRight"},
    {"`", "Backquote"},
    {"\\", "Backslash"},
    {"[", "BracketLeft"},
    {"]", "BracketRight"},
    {",", "Comma"},
    {"=", "Equal"},
    {"-", "Minus"},
    {".", "Period"},
    {"'", "Quote"},
    {";", "Semicolon"},
    {"/", "Slash"},
    {"volumeup", "AudioVolumeUp"},
    {"volumedown", "AudioVolumeDown"},
    {"volumemute", "AudioVolumeMute"},
    {"medianexttrack", "MediaTrackNext"},
    {"mediaprevioustrack", "MediaTrackPrevious"},
    {"numadd", "NumpadAdd"},
    {"numsub", "NumpadSubtract"},
    {"nummult", "NumpadMultiply"},
    {"numdiv", "NumpadDivide"},
    {"numdec", "NumpadDecimal"},
    {"spacebar", "Space"},
}};

// The number after `prefix`, if digits are all that follows: with "f", "f12" gives 12, while "f"
// and "f1x" give nothing.
std::optional<unsigned> number_after(std::string_view lower, std::string_view prefix) {
  if (!lower.starts_with(prefix) || lower.size() == prefix.size()) return std::nullopt;
  std::string_view digits = lower.substr(prefix.size());
  // A lone zero passes, which "numpad0" needs; "f01" is refused.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first non-digit without an error, so the end is checked as well; a
  // number too big for unsigned sets the error.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// "F12", "Numpad3". Appended rather than written `"F" + std::to_string(n)`:
// at -O3, g++ 12 reports an overlap that cannot happen in that insert.
std::string numbered_name(std::string_view name, unsigned number) {
  std::string key(name);
  key += std::to_string(number);
  return key;
}

// Letters, digits, F1-F24 and Numpad0-Numpad9 (also "num0"-"num9").
std::optional<std::string> numbered_key(std::string_view lower) {
  // Single characters end here, so "f" is the letter F and not a function key. Punctuation gives
  // nothing and is left to the aliases.
  if (lower.size() == 1) {
    char c = lower.front();
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if (c >= '0' && c <= '9') return std::string(1, c);
    return std::nullopt;
  }
  if (auto n = number_after(lower, "f"); n && *n >= 1 && *n <= 24) {
    return numbered_name("F", *n);
  }
  // "numpad3" matches the first prefix and "num3" the second. "numadd" has no digits after either,
  // so it goes on to the alias table.
  for (std::string_view prefix : {"numpad", "num"}) {
    if (auto n = number_after(lower, prefix); n && *n <= 9) return numbered_name("Numpad", *n);
  }
  return std::nullopt;
}

std::optional<std::string> key_named(std::string_view part) {
  std::string lower = ascii_lower(part);
  if (auto key = numbered_key(lower)) return key;
  for (const auto& key : NAMED_KEYS) {
    if (ascii_lower(key.name) == lower) return std::string(key.name);
  }
  for (const auto& alias : KEY_ALIASES) {
    if (alias.alias == lower) return std::string(alias.name);
  }
  return std::nullopt;
}

}  // namespace

// The parts are views into `text`, which must outlive them. Since "+" always separates, it can't
// itself be a key.
std::vector<std::string_view> accelerator_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    std::string_view part = trim(text.substr(start, plus - start));
    // For the last part this moves past text.size() and ends the loop: in "Alt+P" `start` goes 0,
    // 4, 6.
    start = plus + 1;
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

unsigned modifier_named(std::string_view part) {
  std::string lower = ascii_lower(part);
  for (const auto& modifier : MODIFIER_NAMES) {
    if (modifier.name == lower) return modifier.bit;
  }
  return 0;
}

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  bool has_key = false;
  for (std::string_view part : accelerator_parts(text)) {
    // Modifiers may stand anywhere, even after the key, and repeating one changes nothing because
    // the bits are combined with OR.
    if (unsigned bit = modifier_named(part)) {
      accelerator.modifiers |= bit;
      continue;
    }
    auto key = key_named(part);
    if (!key) return std::unexpected("unknown key name \"" + std::string(part) + "\"");
    // Naming the same key twice, as in "P+P", fails too.
    if (has_key) return std::unexpected("more than one non-modifier key");
    accelerator.key = std::move(*key);
    has_key = true;
  }
  if (!has_key) return std::unexpected("no non-modifier key");
  return accelerator;
}

// Each result points into static storage, never into `key`, so it stays valid after the caller's
// string is gone.
std::string_view x11_keysym_name(std::string_view key) {
  if (key.size() == 1) {
    static constexpr std::string_view LOWER_LETTERS = "abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view DIGITS = "0123456789";
    char c = key.front();
    // Letters become lower case by position: 'P' is at offset 15, which picks "p". A lower-case
    // `key` is not canonical and gives an empty result.
    if (c >= 'A' && c <= 'Z') return LOWER_LETTERS.substr(c - 'A', 1);
    if (c >= '0' && c <= '9') return DIGITS.substr(c - '0', 1);
    return {};
  }
  static constexpr std::array<std::string_view, 24> FUNCTION_KEYS{
      "F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
      "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  for (std::string_view name : FUNCTION_KEYS) {
    // Both spellings are equal, but returning `name` keeps the view on static text.
    if (name == key) return name;
  }
  static constexpr std::array<std::string_view, 10> KEYPAD_DIGITS{
      "KP_0", "KP_1", "KP_2", "KP_3", "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9"};
  // Exactly seven characters means "Numpad" and one digit; "NumpadAdd" is longer and is found in
  // the table below.
  if (key.size() == 7 && key.starts_with("Numpad") && key[6] >= '0' && key[6] <= '9') {
    return KEYPAD_DIGITS[static_cast<std::size_t>(key[6] - '0')];
  }
  for (const auto& named : NAMED_KEYS) {
    if (named.name == key) return named.keysym;
  }
  return {};
}

}  // namespace vantle
