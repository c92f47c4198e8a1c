/*
 * Checks the two stages a hotkey text passes before it is active. check_hotkey_shape looks only at
 * the number of modifier and other parts, while register_with_fallbacks offers a preferred text
 * and then the built-in ones to the shortcut service until one is accepted. ShortcutHost stands in
 * for that service: it refuses the texts a case lists and logs the attempts, so the tests compare
 * the order of calls as well as the result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hotkey/hotkey.h"
#include "support/shortcut_host.h"

namespace vantle {
namespace {

// Parts are counted wherever they stand and empty ones are ignored, so P+Alt+Shift and
// Alt+++Shift+P pass. A word that is no modifier counts as a key: Hyper+Alt+K has one modifier and
// two keys and fails.
TEST(HotkeyShape, NeedsTwoModifierPartsAndOneOtherKey) {
  struct Case {
    const char* text;
    bool passes;
  };
  const Case cases[] = {
      {"Alt+Shift+P", true},
      {"Control + Alt + Shift + F5", true},
      {"alt+SHIFT+x", true},
      {"CmdOrCtrl+Option+K", true},
      {"CommandOrControl+Super+Meta+Cmd+Command+Ctrl+1", true},
      {"Alt+++Shift+P", true},
      {"Alt+Shift+NotAKey", true},  // key names are the service's business
      {"P+Alt+Shift", true},
      {"Control+P", false},
      {"Control+Shift", false},
      {"Alt+Shift++", false},
      {"Alt+Shift+Control", false},
      {"Hyper+Alt+K", false},
      {"P+Q+Alt", false},
      {"AltShift+P+Q", false},
      {"", false},
      {"+ + +", false},
  };
  for (const auto& c : cases) {
    auto checked = check_hotkey_shape(c.text);
    EXPECT_EQ(checked.has_value(), c.passes) << '"' << c.text << '"';
    if (!checked) {
      EXPECT_EQ(checked.error(),
                "Hotkey must include at least two modifier keys and one non-modifier key.")
          << c.text;
    }
  }
}

// Repeats are recognised in any case: once alt+shift+p is refused, Alt+Shift+P is skipped and
// CommandOrControl+Shift+P comes next. A preferred text of the wrong shape leaves no entry in
// calls, unlike Control+Alt+Bogus, which the service itself refuses.
TEST(HotkeyFallbacks, TriesPreferredThenBuiltInsSkippingRepeatsAndBadShapes) {
  struct Case {
    const char* name;
    std::optional<std::string> preferred;
    std::vector<std::string> refused;
    std::optional<std::string> expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"nothing preferred", std::nullopt, {}, "Alt+Shift+P", {"register Alt+Shift+P"}},
      {"blank preferred", "  \t ", {}, "Alt+Shift+P", {"register Alt+Shift+P"}},
      {"preferred is trimmed",
       "  Control+Alt+K \n",
       {},
       "Control+Alt+K",
       {"register Control+Alt+K"}},
      {"one modifier is never tried", "Alt+P", {}, "Alt+Shift+P", {"register Alt+Shift+P"}},
      {"lower-case built-in keeps its spelling",
       "alt+shift+p",
       {},
       "alt+shift+p",
       {"register alt+shift+p"}},
      {"lower-case built-in refused is not retried",
       "alt+shift+p",
       {"Alt+Shift+P"},
       "CommandOrControl+Shift+P",
       {"refuse alt+shift+p", "register CommandOrControl+Shift+P"}},
      {"preferred and first built-in refused",
       "Control+Alt+K",
       {"control+alt+k", "Alt+Shift+P"},
       "CommandOrControl+Shift+P",
       {"refuse Control+Alt+K", "refuse Alt+Shift+P", "register CommandOrControl+Shift+P"}},
      {"preferred the service cannot parse",
       "Control+Alt+Bogus",
       {},
       "Alt+Shift+P",
       {"refuse Control+Alt+Bogus", "register Alt+Shift+P"}},
      {"second built-in preferred comes first",
       "COMMANDORCONTROL+SHIFT+P",
       {"Alt+Shift+P"},
       "COMMANDORCONTROL+SHIFT+P",
       {"register COMMANDORCONTROL+SHIFT+P"}},
      {"nothing registers",
       "Control+Alt+K",
       {"Control+Alt+K", "Alt+Shift+P", "CommandOrControl+Shift+P"},
       std::nullopt,
       {"refuse Control+Alt+K", "refuse Alt+Shift+P", "refuse CommandOrControl+Shift+P"}},
  };
  for (const auto& c : cases) {
    // A new host for each case keeps calls and registrations apart.
    testing::ShortcutHost host;
    host.refused = c.refused;
    std::optional<std::string_view> preferred;
    // This view points into the case's own string, which outlives the call.
    if (c.preferred) preferred = *c.preferred;
    EXPECT_EQ(register_with_fallbacks(host, preferred), c.expected) << c.name;
    EXPECT_EQ(host.calls, c.calls) << c.name;
    std::vector<std::string> registered;
    if (c.expected) registered.push_back(*c.expected);
    EXPECT_EQ(host.registered, registered) << c.name;
  }
}

}  // namespace
}  // namespace vantle
