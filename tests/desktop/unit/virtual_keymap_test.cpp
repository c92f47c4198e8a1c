// The virtual keyboard's keymap compiles, and its keys type exactly the
// characters asked for, each at the plain level.
#include "gtk/virtual_keymap.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

namespace vantle {
namespace {

TEST(VirtualKeymap, EachKeyTypesItsCharacter) {
  // Both é and € occur twice, so the keymap has to give a repeated character a key for each
  // position instead of merging them.
  const std::u32string characters = U"p@\"'ß€{}|\\~üłéΩ\t\nzé€𝄞";
  const SecretString keymap_text = virtual_keymap(characters);
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  ASSERT_NE(context, nullptr);
  xkb_keymap* keymap = xkb_keymap_new_from_string(
      context, keymap_text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  ASSERT_NE(keymap, nullptr) << "the keymap does not compile";
  xkb_state* state = xkb_state_new(keymap);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    // Keys follow the string's order from keycode 9: p at index 0 is 9, the first € at index 5 is
    // 14, and the second at index 19 is 28.
    const auto keycode = static_cast<xkb_keycode_t>(9 + i);
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);
    if (characters[i] == U'\t') {
      EXPECT_EQ(keysym, XKB_KEY_Tab);
    } else if (characters[i] == U'\n') {
      EXPECT_EQ(keysym, XKB_KEY_Return);
    } else {
      // Tab and newline are compared by keysym above because Return converts to U+000D, which
      // would not equal the newline in the string.
      EXPECT_EQ(xkb_keysym_to_utf32(keysym), static_cast<std::uint32_t>(characters[i]))
          << "key " << i;
    }
  }
  xkb_state_unref(state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
}

}  // namespace
}  // namespace vantle
