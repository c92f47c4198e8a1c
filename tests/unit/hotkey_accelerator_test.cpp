/*
 * Checks the two steps that take a written chord to an X11 key. parse_accelerator splits the text
 * at plus signs into a modifier mask and one canonical key name, or returns an error text;
 * x11_keysym_name turns that canonical name into a keysym name, or an empty text when it has none.
 * The tables cover each step alone, and page_key_names joins them by sending one shared list of
 * names through both. A key added to the settings page therefore belongs in that list too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/accelerator.h"

namespace vantle {
namespace {

constexpr unsigned ALT = MODIFIER_ALT;
constexpr unsigned SHIFT = MODIFIER_SHIFT;
constexpr unsigned CONTROL = MODIFIER_CONTROL;
constexpr unsigned SUPER = MODIFIER_SUPER;

// Blanks around a part and empty parts are skipped, and aliases fold together: Command, Cmd, Super
// and Meta in one chord set the single SUPER mask. The expected key is the canonical spelling
// whatever the input used, so numpad0 becomes Numpad0 and Esc becomes Escape. F5 alone parses with
// mask 0, because the two-modifier rule belongs to check_hotkey_shape and not to the parser.
TEST(HotkeyAccelerator, ParsesModifiersAliasesAndKeysInAnyCase) {
  struct Case {
    const char* text;
    unsigned modifiers;
    const char* key;
  };
  const Case cases[] = {
      {"Alt+Shift+P", ALT | SHIFT, "P"},
      {"CommandOrControl+Shift+P", CONTROL | SHIFT, "P"},
      {"cmdorctrl+SHIFT+p", CONTROL | SHIFT, "P"},
      {"Ctrl+Option+K", CONTROL | ALT, "K"},
      {"Command+Cmd+Super+Meta+Z", SUPER, "Z"},
      {" Control + Alt + Shift + F5 ", CONTROL | ALT | SHIFT, "F5"},
      {"Alt++Shift+7", ALT | SHIFT, "7"},
      {"Control+Shift+f24", CONTROL | SHIFT, "F24"},
      {"Control+Shift+F1", CONTROL | SHIFT, "F1"},
      {"Alt+Shift+numpad0", ALT | SHIFT, "Numpad0"},
      {"Alt+Shift+num9", ALT | SHIFT, "Numpad9"},
      {"ALT+SHIFT+PAGEDOWN", ALT | SHIFT, "PageDown"},
      {"Alt+Shift+arrowup", ALT | SHIFT, "ArrowUp"},
      {"Alt+Shift+Up", ALT | SHIFT, "ArrowUp"},
      {"Alt+Shift+Esc", ALT | SHIFT, "Escape"},
      {"Alt+Shift+Return", ALT | SHIFT, "Enter"},
      {"Alt+Shift+[", ALT | SHIFT, "BracketLeft"},
      {"Alt+Shift+/", ALT | SHIFT, "Slash"},
      {"Alt+Shift+Spacebar", ALT | SHIFT, "Space"},
      {"Control+Alt+VolumeUp", CONTROL | ALT, "AudioVolumeUp"},
      {"Control+Alt+numadd", CONTROL | ALT, "NumpadAdd"},
      {"Control+Alt+NumLock", CONTROL | ALT, "NumLock"},
      {"F5", 0, "F5"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_accelerator(c.text);
    // ASSERT leaves the test on a failed parse, so the dereference below never meets an empty
    // result.
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, (Accelerator{c.modifiers, c.key})) << c.text;
  }
}

// Function keys run from F1 to F24 without leading zeros, so F0, F25 and F01 fail, and the numpad
// stops at 9. An unknown word such as Hyper spoils a chord even when a valid key follows.
TEST(HotkeyAccelerator, RefusesTextsWithoutExactlyOneKnownKey) {
  const char* cases[] = {
      "",
      "   ",
      "+",
      "Alt+Shift",
      "Alt+Shift++",
      "Alt+Shift+P+Q",
      "Alt+Shift+F0",
      "Alt+Shift+F25",
      "Alt+Shift+F01",
      "Alt+Shift+Numpad10",
      "Alt+Shift+Foo",
      "Hyper+Alt+P",
      "Alt+Shift+\xC3\xA9",
      "Alt+Shift+P Q",
      "Alt+Shift+fn",
  };
  for (const char* text : cases) {
    auto parsed = parse_accelerator(text);
    // parsed->key is streamed only when the expectation fails, which is just when a value exists
    // to read.
    EXPECT_FALSE(parsed.has_value()) << '"' << text << "\" parsed to key " << parsed->key;
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty()) << text;
    }
  }
}

// Every key name the settings page can send, taken from its key-code rules.
std::vector<std::string> page_key_names() {
  // Names must be in the parser's canonical spelling, because the test below compares them with
  // parsed->key unchanged.
  std::vector<std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
  // Appended rather than `"x" + std::to_string(n)`, which g++ 12 at -O3
  // misreads as an overlapping copy (-Wrestrict).
  for (int n = 1; n <= 24; ++n) names.push_back(std::string("F").append(std::to_string(n)));
  for (int n = 0; n <= 9; ++n) names.push_back(std::string("Numpad").append(std::to_string(n)));
  for (const char* code : {"Backquote",
                           "Backslash",
                           "BracketLeft",
                           "BracketRight",
                           "Comma",
                           "Equal",
                           "Minus",
                           "Period",
                           "Quote",
                           "Semicolon",
                           "Slash",
                           "Space",
                           "Tab",
                           "Enter",
                           "Backspace",
                           "Delete",
                           "End",
                           "Home",
                           "Insert",
                           "PageDown",
                           "PageUp",
                           "PrintScreen",
                           "ScrollLock",
                           "ArrowUp",
                           "ArrowDown",
                           "ArrowLeft",
                           "ArrowRight",
                           "Escape",
                           "NumLock",
                           "NumpadAdd",
                           "NumpadDecimal",
                           "NumpadDivide",
                           "NumpadEnter",
                           "NumpadEqual",
                           "NumpadMultiply",
                           "NumpadSubtract",
                           "AudioVolumeDown",
                           "AudioVolumeUp",
                           "AudioVolumeMute",
                           "MediaPlay",
                           "MediaPause",
                           "MediaPlayPause",
                           "MediaStop",
                           "MediaTrackNext",
                           "MediaTrackPrevious"}) {
    names.emplace_back(code);
  }
  return names;
}

TEST(HotkeyAccelerator, EveryKeyTheSettingsPageRecordsParsesAndMapsToAKeysym) {
  for (const auto& name : page_key_names()) {
    // Each name is tried with four modifiers and with two in lower case, for example
    // Command+Control+Alt+Shift+F5 and control+shift+F5; the key must come back the same from
    // both.
    for (const std::string& chord :
         {"Command+Control+Alt+Shift+" + name, "control+shift+" + name}) {
      auto parsed = parse_accelerator(chord);
      ASSERT_TRUE(parsed.has_value()) << chord << ": " << parsed.error();
      EXPECT_EQ(parsed->key, name) << chord;
    }
    EXPECT_FALSE(x11_keysym_name(name).empty()) << name;
  }
}

// The lookup takes canonical names and is case-sensitive: P gives the lower-case keysym p, while p
// itself gives an empty text. F25 is past the last function key and Numpad lacks its digit, so
// both are empty too.
TEST(HotkeyAccelerator, KeysymNamesFollowTheX11KeysymDatabase) {
  struct Case {
    const char* key;
    const char* keysym;
  };
  const Case cases[] = {
      {"P", "p"},
      {"7", "7"},
      {"F12", "F12"},
      {"Numpad3", "KP_3"},
      {"Enter", "Return"},
      {"Backspace", "BackSpace"},
      {"PageDown", "Page_Down"},
      {"ArrowLeft", "Left"},
      {"Backquote", "grave"},
      {"Quote", "apostrophe"},
      {"PrintScreen", "Print"},
      {"NumpadEnter", "KP_Enter"},
      {"AudioVolumeDown", "XF86AudioLowerVolume"},
      {"MediaTrackPrevious", "XF86AudioPrev"},
      {"p", ""},
      {"F25", ""},
      {"Numpad", ""},
      {"Bogus", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(x11_keysym_name(c.key), c.keysym) << c.key;
}

}  // namespace
}  // namespace vantle
