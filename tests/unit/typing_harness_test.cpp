// The typing keys through the harness: what reaches the desktop (the
// fields' lengths on the recording host, never their text), the overlay
// hidden first, and the notice for each way typing can stop short.
#include <gtest/gtest.h>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::invoke_line;
using testing::TestHome;

const std::string TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";
// Stands in front of the item ids in the commands. It repeats the userEmail and serverUrl of the
// status answer in vault_rules, so change them together.
const std::string SCOPE = "bitwarden::me@x.y::https://vault.example::";

// A login (username 4, password 22 bytes: "ö" and "ß" count 2, "€" 3), a
// card, and a login without a username.
const char* ITEMS = R"([
  {"id":"login1","name":"GitHub","type":1,
   "login":{"username":" octo ","password":"p@ss \"wörd\" ß€ 'x'"}},
  {"id":"card1","name":"Visa","type":3,
   "card":{"cardholderName":"Ada L","number":"4111 1111 1111 1234"}},
  {"id":"bare","name":"Bare","type":1,"login":{"password":"only"}}
])";

// Pairs command arguments with the output to give back, covering the unlock and the refresh that
// with_vault sends: status, sync and the item list.
Json vault_rules() {
  return Json::array(
      {Json{{"args", testing::UNLOCK_ARGS}, {"stdout", TOKEN}},
       Json{{"args", {"status"}},
            {"stdout",
             R"({"status":"unlocked","userEmail":"me@x.y","serverUrl":"https://vault.example"})"}},
       Json{{"args", {"sync"}}}, Json{{"args", {"list", "items"}}, {"stdout", ITEMS}}});
}

Json item(const std::string& id) { return Json{{"itemId", SCOPE + id}}; }

// Unlocks the vault and refreshes the items before the test's own lines run. The ids 100 and 101
// keep clear of the small ids the tests use, so reply_with_id(1) finds the reply to the call under
// test.
testing::HarnessResult with_vault(TestHome& home, std::vector<Json> then) {
  home.write_scenario(vault_rules());
  std::vector<Json> input{invoke_line("bw_unlock", 100, {{"password", "pw"}}),
                          invoke_line("vault_refresh", 101), Json{{"sync", true}}};
  input.insert(input.end(), then.begin(), then.end());
  return testing::run_harness(input, home.environment());
}

TEST(TypingHarness, TypesTheItemsFieldsAfterHidingTheOverlay) {
  struct Case {
    const char* name;
    const char* command;
    const char* item;
    // One length in bytes for each field, in typing order; the Tab between two fields is not
    // listed.
    Json lengths;
  };
  // The username is stored as " octo " and counts 4, so the blanks around it are dropped. The card
  // number counts 19 because the blanks between its groups are typed as well.
  const Case cases[] = {
      {"password", "type_password", "login1", {22}},
      {"username, Tab, password", "type_login", "login1", {4, 22}},
      {"card number", "type_password", "card1", {19}},
      {"card holder, Tab, number", "type_login", "card1", {5, 19}},
  };
  for (const Case& c : cases) {
    TestHome home;
    auto result = with_vault(home, {invoke_line(c.command, 1, item(c.item))});
    EXPECT_EQ(result.reply_with_id(1)["ok"], nullptr) << c.name << ": " << result.reply_with_id(1);
    const int typed = result.index_of(Json{{"typing", "type"}, {"lengths", c.lengths}});
    ASSERT_GE(typed, 0) << c.name;
    // Positions in the harness output stand for order in time, so the hidden event must have the
    // smaller index. Typing before that could send the keys to the overlay.
    const int hidden = result.index_of(Json{{"event", "overlay-hidden"}, {"payload", nullptr}});
    EXPECT_GE(hidden, 0) << c.name;
    EXPECT_LT(hidden, typed) << c.name << ": the overlay hides before typing";
  }
}

TEST(TypingHarness, RefusalsTypeNothing) {
  struct Case {
    const char* name;
    std::vector<Json> before;
    Json call;
    const char* kind;
    const char* message;
  };
  // "bare" does have a password, yet type_login must not type it alone when the username is
  // missing. "gone" is an id that ITEMS does not contain.
  const Case cases[] = {
      {"an item without a username",
       {},
       invoke_line("type_login", 1, item("bare")),
       "missing_field",
       "Nothing was typed: the selected item has no username."},
      {"an item no longer cached",
       {},
       invoke_line("type_password", 1, item("gone")),
       "missing_field",
       "Selected item is no longer in the cache"},
      {"typing turned off",
       {invoke_line("settings_set_typing", 2, {{"enabled", false}})},
       invoke_line("type_password", 1, item("login1")),
       "invalid_input",
       "Typing is turned off in the settings."},
      {"a locked vault",
       {},
       invoke_line("type_password", 1, item("login1")),
       "unauthenticated",
       "Vault is locked or session expired"},
  };
  for (const Case& c : cases) {
    TestHome home;
    std::vector<Json> input = c.before;
    input.push_back(c.call);
    // The locked row is recognised by the error it expects and runs without with_vault, so nothing
    // unlocks the vault first. The std::string makes this a comparison of text, not of pointers.
    const bool locked = c.kind == std::string("unauthenticated");
    auto result =
        locked ? testing::run_harness(input, home.environment()) : with_vault(home, input);
    const Json reply = result.reply_with_id(1);
    EXPECT_EQ(reply["err"]["kind"], c.kind) << c.name << ": " << reply;
    EXPECT_EQ(reply["err"]["message"], c.message) << c.name;
    // Looks through the whole output, since a refusal with the right message would still be wrong
    // if keys had been sent. contains comes first so that "typing" is read only from lines that
    // have it.
    for (const Json& line : result.lines) {
      EXPECT_FALSE(line.contains("typing") && line["typing"] == "type") << c.name << ": " << line;
    }
  }
}

TEST(TypingHarness, TheNoticeSaysWhatWasNotTypedAndWhy) {
  struct Case {
    const char* name;
    // How the desktop's typing ends: "stop" is the reason, "typed" the number of fields finished,
    // "partial" a field cut off midway, and "detail" text that the notice shows in brackets.
    Json outcome;
    const char* message;
  };
  // The notice must tell the user what already reached the window. With partial set and no field
  // finished, the username went in only in part; with typed 1 it is complete and the password is
  // untouched.
  const Case cases[] = {
      {"no way to type",
       {{"stop", "unsupported"}},
       "Typing is not available on this desktop: copy with Enter instead."},
      {"no window before",
       {{"stop", "no_target"}},
       "Nothing was typed: no window of another program had the focus before the overlay."},
      {"the window never came back",
       {{"stop", "not_back"}},
       "Nothing was typed: the window you came from did not get the focus back."},
      {"focus moved in the username",
       {{"stop", "focus_moved"}, {"partial", true}},
       "Typing stopped: the focus moved to another window. The username was typed only in part; "
       "the password was not typed."},
      {"focus moved after the username",
       {{"stop", "focus_moved"}, {"typed", 1}},
       "Typing stopped: the focus moved to another window. The username was typed; the password "
       "was not typed."},
      {"the desktop refused",
       {{"stop", "refused"}, {"detail", "the user declined"}},
       "Nothing was typed: the desktop refused to type (the user declined)."},
  };
  for (const Case& c : cases) {
    TestHome home;
    // The outcome line goes in before the call, so it is in place when typing starts.
    auto result = with_vault(
        home, {Json{{"typing_outcome", c.outcome}}, invoke_line("type_login", 1, item("login1"))});
    const Json reply = result.reply_with_id(1);
    EXPECT_EQ(reply["err"]["kind"], "failed") << c.name << ": " << reply;
    EXPECT_EQ(reply["err"]["message"], c.message) << c.name;
    const int typed = result.index_of(Json{{"typing", "type"}, {"lengths", {4, 22}}});
    const int back = result.index_of(Json{{"window", "main"}, {"op", "show"}});
    EXPECT_GT(back, typed) << c.name << ": the overlay comes back for the notice";
  }
}

// The username "octo" and the password (18 characters) go in one key at a
// time; something happens after some of them.
TEST(TypingHarness, AVaultSessionEndOrAScreenLockStopsTyping) {
  const Json screen_lock = Json{{"screen", "lock"}};
  // Without this setting a screen lock stops the typing but leaves the vault session open; the
  // rows below cover both.
  const Json lock_with_screen =
      invoke_line("settings_set_lock_on_screen_lock", 2, {{"enabled", true}});
  struct Case {
    const char* name;
    std::vector<Json> before;
    // Number of keys typed before the event. "octo" takes four: 3 falls inside the username, 4
    // just after it, and 9 inside the 18-character password.
    std::size_t after;
    Json then;            // null: nothing happens while typing
    const char* message;  // null: everything is typed
  };
  // When a screen lock also ends the session, the notice names the screen and not the vault. The
  // clock row moves time on by 8 * 24 * 3600 = 691200 seconds, eight days, before the first key,
  // so nothing was typed. In the last row the lock comes before the call, and typing must run to
  // its end: only a lock during typing stops it.
  const Case cases[] = {
      {"a sign-out in the username",
       {},
       3,
       invoke_line("bw_logout", 3),
       "Typing stopped: the vault was locked. The username was typed only in part; the "
       "password was not typed."},
      {"a screen lock that does not end the session, after the username",
       {},
       4,
       screen_lock,
       "Typing stopped: the screen was locked. The username was typed; the password was not "
       "typed."},
      {"a screen lock that ends the session, in the password",
       {lock_with_screen},
       9,
       screen_lock,
       "Typing stopped: the screen was locked. The username was typed; the password was typed "
       "only in part."},
      {"the session expiring before the first key",
       {},
       0,
       Json{{"clock", {{"advance", 8 * 24 * 3600}}}},
       "Nothing was typed: the vault was locked."},
      {"a screen lock before the call", {screen_lock}, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TestHome home;
    std::vector<Json> input = c.before;
    // The event must be announced before the type_login line, because it takes effect while that
    // call is typing. A null event adds no line, and its after value is not used.
    if (!c.then.is_null()) {
      input.push_back(Json{{"during_typing", {{"after", c.after}, {"then", c.then}}}});
    }
    input.push_back(invoke_line("type_login", 1, item("login1")));
    auto result = with_vault(home, input);
    const Json reply = result.reply_with_id(1);
    // This record lists the fields handed over for typing, not what got through: it shows both
    // full lengths even in the row where no key was typed.
    const int typed = result.index_of(Json{{"typing", "type"}, {"lengths", {4, 22}}});
    ASSERT_GE(typed, 0) << c.name;
    if (c.message == nullptr) {
      EXPECT_EQ(reply["ok"], nullptr) << c.name << ": " << reply;
      // A row typed in full has no notice, so the error and overlay checks below do not apply to
      // it.
      continue;
    }
    ASSERT_TRUE(reply.contains("err")) << c.name << ": " << reply;
    EXPECT_EQ(reply["err"]["kind"], "failed") << c.name << ": " << reply;
    EXPECT_EQ(reply["err"]["message"], c.message) << c.name;
    // typed is known to be 0 or more here, so a negative index for a missing show line would fail
    // the comparison too.
    const int back = result.index_of(Json{{"window", "main"}, {"op", "show"}});
    EXPECT_GT(back, typed) << c.name << ": the overlay comes back for the notice";
  }
}

}  // namespace
}  // namespace vantle
