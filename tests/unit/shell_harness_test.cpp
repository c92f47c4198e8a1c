// Start-up, the terms gate, the overlay and the secondary windows, driven
// through the harness.
#include <gtest/gtest.h>

#include <fstream>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::HarnessResult;
using testing::TestHome;

// Has to equal the version that home.accept_terms() stores when called without an argument:
// AcceptanceIsComparedByteForByte accepts through that helper and then asks for this text.
const std::string CURRENT_TERMS = "2026-12-17";

// The id comes back in the reply, and both reply_with_id and effects_before_reply go by it, so the
// ids within one run have to differ.
Json invoke(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}
// Equal only to a line with exactly these two keys. A create line carries more, such as title or
// width, so the tests check such a line field by field instead.
Json window_op(const std::string& label, const std::string& op) {
  return Json{{"window", label}, {"op", op}};
}
Json focusable(bool value) {
  return Json{{"window", "main"}, {"op", "focusable"}, {"value", value}};
}
Json event(const std::string& name) { return Json{{"event", name}, {"payload", nullptr}}; }

std::filesystem::path preferences_file(const TestHome& home) {
  return home.root() / "config/app.vantle/preferences.json";
}

void accept_terms(const TestHome& home) { home.accept_terms(); }

// The lines after {"ready":true}.
std::vector<Json> after_ready(const HarnessResult& result) {
  // EXPECT does not leave the function, and ASSERT could not be used here because it needs a void
  // return type. If the ready line is missing and the index is -1, the range starts at the first
  // line and the tests go on with the start-up lines included.
  const int ready = result.index_of(Json{{"ready", true}});
  EXPECT_GE(ready, 0);
  return {result.lines.begin() + ready + 1, result.lines.end()};
}

// The lines after the reply with `id`, up to the next reply.
std::vector<Json> effects_before_reply(const HarnessResult& result, int id) {
  // Collects lines and starts over at each reply with another id, so what is left belongs to the
  // stretch right before the wanted reply. With replies 1 and 2, asking for 2 drops all that came
  // before reply 1. Lines written after a reply therefore count for the next one, and for the
  // first reply the stretch begins at the ready line.
  std::vector<Json> effects;
  for (const auto& line : after_ready(result)) {
    // A reply without an id reads as -1, which none of the tests use, so it ends a stretch without
    // being taken for the wanted reply.
    if (line.contains("reply")) {
      if (line.value("id", -1) == id) return effects;
      effects.clear();
      continue;
    }
    // The synced lines belong to the sync steps a test sends, so they are left out and the exact
    // comparisons see just the effects of the program.
    if (!line.contains("synced")) effects.push_back(line);
  }
  ADD_FAILURE() << "no reply with id " << id;
  return effects;
}

TEST(StartupHarness, FirstStartShowsTheTermsInsteadOfTheOverlayAndWritesNothing) {
  TestHome home;
  auto result = testing::run_harness({}, home.environment());
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_GE(result.lines.size(), 5u);
  EXPECT_EQ(result.lines[0]["window"], "main");
  EXPECT_EQ(result.lines[0]["op"], "create");
  EXPECT_EQ(result.lines[0]["width"], 624);
  EXPECT_EQ(result.lines[0]["transparent"], true);
  EXPECT_EQ(result.lines[1]["tray"], "create");
  EXPECT_EQ(result.lines[1]["menu"],
            Json::parse(R"([{"id":"toggle","text":"Toggle"},{"id":"settings","text":"Settings"},)"
                        R"({"id":"quit","text":"Quit"}])"));
  const int hidden = result.index_of(window_op("main", "hide"));
  const int opened = result.index_of(event("terms-window-opened"));
  const int ready = result.index_of(Json{{"ready", true}});
  // These two have to be ASSERT: with hidden at least 0 and opened greater than hidden, opened is
  // at least 1, which makes the index opened - 1 below valid.
  ASSERT_GE(hidden, 0);
  ASSERT_GT(opened, hidden);
  EXPECT_GT(ready, opened);
  // The terms window's own line stands directly before its event, so a line put between the two
  // breaks this test.
  EXPECT_EQ(result.lines[opened - 1]["window"], "terms");
  EXPECT_EQ(result.lines[opened - 1]["title"], "Terms & License");
  EXPECT_FALSE(std::filesystem::exists(home.root() / "config/app.vantle"));
}

TEST(StartupHarness, AcceptedTermsLeaveTheOverlayVisible) {
  TestHome home;
  accept_terms(home);
  auto result = testing::run_harness({}, home.environment());
  EXPECT_FALSE(result.has_line(window_op("main", "hide")));
  EXPECT_FALSE(result.has_line(event("terms-window-opened")));
}

// The terms changed (site icons, self-hosted servers, clipboard clearing,
// locking on screen lock): whoever accepted the earlier text is asked again.
TEST(StartupHarness, AcceptanceOfTheEarlierTermsAsksAgain) {
  TestHome home;
  // An acceptance counts for the version it names and no other, so this start goes the same way as
  // one without an acceptance: the overlay is hidden first, then the terms are announced.
  home.accept_terms("2026-02-16");
  auto result = testing::run_harness({}, home.environment());
  const int hidden = result.index_of(window_op("main", "hide"));
  ASSERT_GE(hidden, 0);
  EXPECT_GT(result.index_of(event("terms-window-opened")), hidden);
}

// The overlay starts visible, so command 1 hides it, 2 shows it and 3 hides it. Command 4 meets a
// hidden overlay and still gives the full hide sequence, which shows that hiding is not skipped
// when there is nothing left to hide.
TEST(OverlayHarness, ToggleShowsThenHidesWithOneEventEach) {
  TestHome home;
  accept_terms(home);
  auto result =
      testing::run_harness({invoke("dismiss_overlay_main_only", 1), invoke("toggle_overlay", 2),
                            invoke("toggle_overlay", 3), invoke("dismiss_overlay_for_copy", 4)},
                           home.environment());
  // Whole vectors are compared, so the order counts and an extra line fails the test. A new effect
  // of showing or hiding has to be added here at its place.
  const std::vector<Json> hide_sequence{focusable(false), window_op("main", "hide"),
                                        event("overlay-hidden")};
  // Where the typing keys type is noted before the overlay takes the focus.
  const std::vector<Json> show_sequence{Json{{"typing", "remember"}}, focusable(true),
                                        window_op("main", "show"), window_op("main", "focus"),
                                        event("overlay-shown")};
  EXPECT_EQ(effects_before_reply(result, 1), hide_sequence);
  EXPECT_EQ(effects_before_reply(result, 2), show_sequence);
  EXPECT_EQ(effects_before_reply(result, 3), hide_sequence);
  EXPECT_EQ(effects_before_reply(result, 4), hide_sequence) << "hidden again, announced again";
}

TEST(OverlayHarness, DestroyedOverlayIsRecreatedOnlyByShowing) {
  TestHome home;
  accept_terms(home);
  auto result =
      testing::run_harness({Json{{"destroy", "main"}}, invoke("dismiss_overlay_main_only", 1),
                            invoke("toggle_overlay", 2)},
                           home.environment());
  // Dismissing a window that is gone gives no lines at all, not even the overlay-hidden event, and
  // does not bring the window back.
  EXPECT_TRUE(effects_before_reply(result, 1).empty());
  auto shown = effects_before_reply(result, 2);
  // Guards shown[0] and shown.back(), which must not be called on an empty vector.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0]["op"], "create");
  EXPECT_EQ(shown[0]["alwaysOnTop"], true);
  EXPECT_EQ(shown[0]["decorations"], false);
  EXPECT_EQ(shown.back(), event("overlay-shown"));
}

TEST(OverlayHarness, CloseRequestHidesInsteadOfClosing) {
  TestHome home;
  accept_terms(home);
  // The reply to app_get_flags closes the stretch of lines caused by the close request. Without it
  // the hide lines would count for reply 1, and the check of what the toggle did would read the
  // wrong lines.
  auto result = testing::run_harness(
      {Json{{"close", "main"}}, invoke("app_get_flags", 0), invoke("toggle_overlay", 1)},
      home.environment());
  auto lines = after_ready(result);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], window_op("main", "hide"));
  auto shown = effects_before_reply(result, 1);
  ASSERT_FALSE(shown.empty());
  // Position 1 follows from the show sequence, where the typing line comes first and focusable
  // second. A window made anew would begin with a create line instead, as in the test of the
  // destroyed overlay.
  EXPECT_EQ(shown.at(1), focusable(true)) << "the same window is shown again, not re-created";
}

TEST(OverlayHarness, WithoutAcceptedTermsShowingBringsUpTheTerms) {
  TestHome home;
  auto result = testing::run_harness(
      {invoke("show_main", 1), invoke("open_settings", 2), Json{{"sync", true}}},
      home.environment());
  // Both commands end at the terms: showing the overlay and opening the settings announce the
  // terms window and leave out overlay-shown.
  for (int id : {1, 2}) {
    auto effects = effects_before_reply(result, id);
    EXPECT_FALSE(std::count(effects.begin(), effects.end(), event("overlay-shown"))) << id;
    EXPECT_TRUE(std::count(effects.begin(), effects.end(), event("terms-window-opened"))) << id;
  }
  // Being held back by the terms is not an error for the caller; open_settings answers ok with
  // null as it does when nothing more is to be told.
  EXPECT_EQ(result.reply_with_id(2)["ok"], nullptr);
  // Goes through the whole output and not just the stretch before reply 2, so a settings window
  // made at start-up or after the reply is noticed too. Lines about something other than a window
  // give the empty text and pass.
  for (const auto& line : result.lines) {
    EXPECT_NE(line.value("window", ""), "settings") << line;
  }
}

TEST(SecondaryWindowsHarness, SettingsIsCreatedOnceAndHiddenByTheGate) {
  TestHome home;
  accept_terms(home);
  auto result = testing::run_harness(
      {invoke("open_settings", 1), Json{{"sync", true}}, invoke("open_settings", 2),
       Json{{"sync", true}}, invoke("terms_clear_acceptance", 3), invoke("toggle_overlay", 4)},
      home.environment());
  auto first = effects_before_reply(result, 1);
  // A new settings window gives its create line alone. The show and focus lines appear on the
  // second call, when the window already exists.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["op"], "create");
  EXPECT_EQ(first[0]["title"], "Settings");
  EXPECT_EQ(effects_before_reply(result, 2),
            (std::vector<Json>{window_op("settings", "show"), window_op("settings", "focus")}));
  // Clearing the acceptance is command 3, and this stretch begins after its reply, so the settings
  // window is hidden by the next attempt to show the overlay.
  auto gated = effects_before_reply(result, 4);
  EXPECT_TRUE(std::count(gated.begin(), gated.end(), window_op("settings", "hide")));
  EXPECT_TRUE(std::count(gated.begin(), gated.end(), event("terms-window-opened")));
  std::ifstream file(preferences_file(home));
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // The text is searched as written, with one blank after the colon, so this also depends on how
  // the file is laid out. Clearing leaves the key in place with null as its value.
  EXPECT_NE(text.find("\"terms\": null"), std::string::npos) << text;
}

TEST(SecondaryWindowsHarness, ExistingTermsWindowIsAnnouncedBeforeItIsShown) {
  TestHome home;
  // No terms are accepted, so start-up has already made the terms window and open_terms finds it
  // there. That is why no create line is expected.
  auto result =
      testing::run_harness({invoke("open_terms", 1), Json{{"sync", true}}}, home.environment());
  EXPECT_EQ(effects_before_reply(result, 1),
            (std::vector<Json>{event("terms-window-opened"), window_op("terms", "show"),
                               window_op("terms", "focus")}));
}

TEST(TermsHarness, AcceptanceIsComparedByteForByte) {
  TestHome home;
  accept_terms(home);
  // The stored version is compared whole: neither a blank at the end is trimmed nor is a matching
  // beginning enough, as the versions with " " and "T" added show. Asking for another version also
  // hides the time, so accepted_at is null although an acceptance is stored. The "1" is the time
  // that the accept_terms helper writes.
  auto result =
      testing::run_harness({invoke("terms_is_accepted", 1, {{"version", CURRENT_TERMS}}),
                            invoke("terms_is_accepted", 2, {{"version", CURRENT_TERMS + " "}}),
                            invoke("terms_is_accepted", 3, {{"version", CURRENT_TERMS + "T"}}),
                            invoke("terms_get_acceptance_status", 4, {{"version", CURRENT_TERMS}}),
                            invoke("terms_get_acceptance_status", 5, {{"version", "2025-01-01"}}),
                            invoke("terms_dismiss_if_accepted", 6)},
                           home.environment());
  EXPECT_EQ(result.reply_with_id(1)["ok"], true);
  EXPECT_EQ(result.reply_with_id(2)["ok"], false);
  EXPECT_EQ(result.reply_with_id(3)["ok"], false);
  EXPECT_EQ(result.reply_with_id(4)["ok"], Json::parse(R"({"accepted":true,"accepted_at":"1"})"));
  EXPECT_EQ(result.reply_with_id(5)["ok"], Json::parse(R"({"accepted":false,"accepted_at":null})"));
  EXPECT_EQ(result.reply_with_id(6)["ok"], true);
}

TEST(TermsHarness, AcceptStoresTheWallClockSecondsAndContinuesToTheOverlay) {
  TestHome home;
  // The clock is set before the terms are accepted, since that moment is what gets stored. It
  // comes back as a text of decimal digits and not as a number.
  auto result = testing::run_harness(
      {invoke("terms_dismiss_if_accepted", 1), Json{{"clock", {{"wall", 1765000000}}}},
       invoke("terms_accept_and_continue", 2, {{"version", CURRENT_TERMS}}),
       invoke("terms_get_acceptance_status", 3, {{"version", CURRENT_TERMS}})},
      home.environment());
  EXPECT_EQ(result.reply_with_id(1)["ok"], false);
  // Continuing to the overlay is not the same as toggling it: there is no typing line before it
  // and no overlay-shown event after it, so the two sequences cannot share one expected vector.
  EXPECT_EQ(effects_before_reply(result, 2),
            (std::vector<Json>{event("terms-accepted"), window_op("terms", "hide"), focusable(true),
                               window_op("main", "show"), window_op("main", "focus")}));
  EXPECT_EQ(result.reply_with_id(3)["ok"]["accepted_at"], "1765000000");
}

TEST(TermsHarness, FailuresAreTextsAndChangeNothing) {
  TestHome home;
  // No directory can be made below a plain file, so saving fails with a known text. Taking away
  // write permission would not do for tests run as root.
  std::ofstream(home.root() / "blocker") << "a file where a directory should be";
  auto env = home.environment();
  env["XDG_CONFIG_HOME"] = (home.root() / "blocker").string();
  // The order separates the two failures. The first acceptance has a usable clock and fails at
  // saving; the second comes after the clock was set to 5 seconds before the Unix epoch and
  // reports the time instead of the directory.
  auto result = testing::run_harness(
      {invoke("terms_accept_and_continue", 1, {{"version", CURRENT_TERMS}}),
       Json{{"clock", {{"wall", -5}}}}, invoke("terms_accept", 2, {{"version", CURRENT_TERMS}}),
       invoke("terms_is_accepted", 3, {{"version", CURRENT_TERMS}})},
      env);
  EXPECT_EQ(result.reply_with_id(1)["err"], "Not a directory");
  // The save has to succeed before anything is announced or any window changes, so a failed
  // acceptance leaves no lines.
  EXPECT_TRUE(effects_before_reply(result, 1).empty());
  EXPECT_EQ(result.reply_with_id(2)["err"], "second time provided was later than self");
  // Neither failed attempt may count for the rest of the run, so the acceptance must not be kept
  // in memory when it could not be stored.
  EXPECT_EQ(result.reply_with_id(3)["ok"], false);
}

TEST(SettingsHarness, SessionTimeoutIsCheckedStoredAndReported) {
  struct Case {
    const char* name;
    const char* debug;
    std::uint64_t minutes;
    Json reply;
    std::uint64_t reported;
  };
  // A refused value leaves the default of 1440 in the snapshot. The value 2 is accepted only with
  // debug on, and " Yes " shows that blanks around the word and its case do not matter for that.
  const Case cases[] = {
      {"a day", nullptr, 480, Json::object({{"ok", nullptr}}), 480},
      {"two minutes without debug", nullptr, 2,
       Json::object({{"err", "Unsupported timeout value"}}), 1440},
      {"two minutes with debug", " Yes ", 2, Json::object({{"ok", nullptr}}), 2},
      {"not offered", nullptr, 1000, Json::object({{"err", "Unsupported timeout value"}}), 1440},
  };
  for (const auto& c : cases) {
    TestHome home;
    auto env = home.environment();
    if (c.debug) env["VANTLE_DEBUG"] = c.debug;
    auto result =
        testing::run_harness({invoke("settings_set_session_ttl_min", 1, {{"minutes", c.minutes}}),
                              invoke("settings_get_snapshot", 2)},
                             env);
    Json reply = result.reply_with_id(1);
    // Takes out the command's name and id, so that what remains is the ok or err member and can be
    // compared with the row as a whole.
    reply.erase("reply");
    reply.erase("id");
    EXPECT_EQ(reply, c.reply) << c.name;
    EXPECT_EQ(result.reply_with_id(2)["ok"]["sessionTtlMin"], c.reported) << c.name;
  }
}

TEST(SettingsHarness, ASignedInAccountWithoutASessionIsLocked) {
  TestHome home;
  // The fake bw answers to these arguments. The password is not among them: --passwordenv gives
  // the name of the environment variable that holds it.
  const Json unlock = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"};
  home.write_scenario(Json::array(
      {Json{{"args", {"status"}}, {"stdout", R"({"status":"locked","userEmail":"me@x.y"})"}},
       Json{{"args", unlock}, {"stdout", "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc="}}}));
  // The syncs let a bw command finish before the snapshot after it is taken; otherwise the
  // snapshot could still show the state before.
  auto result = testing::run_harness(
      {invoke("settings_get_snapshot", 1), invoke("bw_status", 2), Json{{"sync", true}},
       invoke("settings_get_snapshot", 3), invoke("bw_unlock", 4, {{"password", "pw"}}),
       Json{{"sync", true}}, invoke("settings_get_snapshot", 5)},
      home.environment());
  struct Expected {
    int id;
    bool signed_in;
    bool locked;
  };
  // Before bw_status the account is unknown, and then it is neither signed in nor locked. The
  // status makes it both, and the unlock takes away the lock while the account stays signed in.
  for (const Expected e :
       {Expected{1, false, false}, Expected{3, true, true}, Expected{5, true, false}}) {
    const Json snapshot = result.reply_with_id(e.id)["ok"];
    EXPECT_EQ(snapshot["signedIn"], e.signed_in) << e.id;
    EXPECT_EQ(snapshot["locked"], e.locked) << e.id;
  }
  EXPECT_EQ(result.reply_with_id(3)["ok"]["userEmail"], "me@x.y");
}

TEST(SettingsHarness, FailedTimeoutSaveKeepsTheOldValue) {
  TestHome home;
  std::ofstream(home.root() / "blocker") << "x";
  auto env = home.environment();
  env["XDG_CONFIG_HOME"] = (home.root() / "blocker").string();
  auto result = testing::run_harness({invoke("settings_set_session_ttl_min", 1, {{"minutes", 240}}),
                                      invoke("settings_get_snapshot", 2)},
                                     env);
  EXPECT_EQ(result.reply_with_id(1)["err"], "Not a directory");
  // Compares the complete snapshot, so a new field or a changed default has to be entered here.
  // The timeout stays at 1440 although 240 was asked for. The last value is the fake bw because
  // home.environment() names it in VANTLE_BW_PATH.
  EXPECT_EQ(
      result.reply_with_id(2)["ok"],
      Json::parse(
          R"({"signedIn":false,"locked":false,"userEmail":null,"serverUrl":null,)"
          R"("lastSyncUnix":null,"sessionTtlMin":1440,"hotkey":"Alt+Shift+P",)"
          R"("clipboardClearSec":null,"lockOnScreenLock":false,"showSiteIcons":true,)"
          R"("typingEnabled":true,"siteIconBase":"https://icons.bitwarden.net","bwPath":null,)"
          R"("bwPathOverride":")" VANTLE_FAKE_BW R"("})"));
}

TEST(SettingsHarness, PrivacyChoicesAreCheckedStoredAndReported) {
  const Json refused = "invalid_input";
  struct Case {
    const char* name;
    const char* command;
    Json args;
    // As a Json member this takes nullptr as a JSON null, which is why it is tested with
    // is_null(). The file key further down is a plain pointer, and a null there means that the row
    // must not write a file.
    Json error_kind;  // null: accepted
    const char* key;  // in the snapshot
    Json reported;
    const char* file_key;
    Json stored;
  };
  const char* clear = "settings_set_clipboard_clear";
  const char* lock = "settings_set_lock_on_screen_lock";
  const char* icons = "settings_set_show_site_icons";
  const char* typing = "settings_set_typing";
  // In a refused row the reported value is the default: null for clearing, false for locking, true
  // for icons and typing. Types are not converted, so 10.0, "10" and 1 for true are refused. A
  // null for the seconds is a choice of its own, while a null or missing switch is refused and not
  // read as off.
  const Case cases[] = {
      {"ten seconds",
       clear,
       {{"seconds", 10}},
       nullptr,
       "clipboardClearSec",
       10,
       "clipboard_clear_sec",
       10},
      {"ninety seconds",
       clear,
       {{"seconds", 90}},
       nullptr,
       "clipboardClearSec",
       90,
       "clipboard_clear_sec",
       90},
      {"never",
       clear,
       {{"seconds", nullptr}},
       nullptr,
       "clipboardClearSec",
       nullptr,
       "clipboard_clear_sec",
       nullptr},
      {"a time not offered",
       clear,
       {{"seconds", 15}},
       refused,
       "clipboardClearSec",
       nullptr,
       nullptr,
       nullptr},
      {"zero", clear, {{"seconds", 0}}, refused, "clipboardClearSec", nullptr, nullptr, nullptr},
      {"negative",
       clear,
       {{"seconds", -10}},
       refused,
       "clipboardClearSec",
       nullptr,
       nullptr,
       nullptr},
      {"a fraction",
       clear,
       {{"seconds", 10.0}},
       refused,
       "clipboardClearSec",
       nullptr,
       nullptr,
       nullptr},
      {"a text",
       clear,
       {{"seconds", "10"}},
       refused,
       "clipboardClearSec",
       nullptr,
       nullptr,
       nullptr},
      {"locking on",
       lock,
       {{"enabled", true}},
       nullptr,
       "lockOnScreenLock",
       true,
       "lock_on_screen_lock",
       true},
      {"locking off",
       lock,
       {{"enabled", false}},
       nullptr,
       "lockOnScreenLock",
       false,
       "lock_on_screen_lock",
       false},
      {"locking as a number",
       lock,
       {{"enabled", 1}},
       refused,
       "lockOnScreenLock",
       false,
       nullptr,
       nullptr},
      {"locking missing", lock, Json::object(), refused, "lockOnScreenLock", false, nullptr,
       nullptr},
      {"icons off",
       icons,
       {{"enabled", false}},
       nullptr,
       "showSiteIcons",
       false,
       "show_site_icons",
       false},
      {"icons on",
       icons,
       {{"enabled", true}},
       nullptr,
       "showSiteIcons",
       true,
       "show_site_icons",
       true},
      {"icons as a text",
       icons,
       {{"enabled", "false"}},
       refused,
       "showSiteIcons",
       true,
       nullptr,
       nullptr},
      {"typing off",
       typing,
       {{"enabled", false}},
       nullptr,
       "typingEnabled",
       false,
       "typing_enabled",
       false},
      {"typing as null",
       typing,
       {{"enabled", nullptr}},
       refused,
       "typingEnabled",
       true,
       nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    // A home for each row: with a shared one, the file saved by an accepted row would make the
    // next refused row fail its check that nothing was saved.
    TestHome home;
    auto result = testing::run_harness(
        {invoke(c.command, 1, c.args), invoke("settings_get_snapshot", 2)}, home.environment());
    const Json reply = result.reply_with_id(1);
    if (c.error_kind.is_null()) {
      EXPECT_EQ(reply["ok"], nullptr) << c.name << ": " << reply;
    } else {
      EXPECT_EQ(reply["err"]["kind"], c.error_kind) << c.name << ": " << reply;
      EXPECT_FALSE(reply["err"]["message"].get<std::string>().empty()) << c.name;
    }
    EXPECT_EQ(result.reply_with_id(2)["ok"][c.key], c.reported) << c.name;
    if (c.file_key == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(preferences_file(home))) << c.name << ": nothing saved";
      continue;
    }
    std::ifstream file(preferences_file(home));
    const Json stored = Json::parse(file);
    EXPECT_EQ(stored[c.file_key], c.stored) << c.name;
    // A save writes all eight settings and not just the changed one. A setting added to the file
    // changes this number.
    EXPECT_EQ(stored.size(), 8u) << c.name;
  }
}

TEST(SettingsHarness, PrivacyChoicesFromAFileAndAFailedSave) {
  TestHome home;
  // Nothing has run in this home yet, and an ofstream does not make missing directories, so
  // without this the file would not be written.
  std::filesystem::create_directories(preferences_file(home).parent_path());
  // 15 was never offered: the clipboard is not cleared for it.
  std::ofstream(preferences_file(home))
      << R"({"terms":null,"clipboard_clear_sec":15,"lock_on_screen_lock":true,)"
      << R"("show_site_icons":false})";
  auto env = home.environment();
  auto result = testing::run_harness({invoke("settings_get_snapshot", 1)}, env);
  // A value that is not offered falls back on its own: the 15 becomes null while the two switches
  // from the same file still apply.
  const Json snapshot = result.reply_with_id(1)["ok"];
  EXPECT_EQ(snapshot["clipboardClearSec"], nullptr);
  EXPECT_EQ(snapshot["lockOnScreenLock"], true);
  EXPECT_EQ(snapshot["showSiteIcons"], false);

  std::ofstream(home.root() / "blocker") << "x";
  // With another configuration directory the file written above is not read in the second run, so
  // the null at the end comes from the failed save alone.
  env["XDG_CONFIG_HOME"] = (home.root() / "blocker").string();
  result = testing::run_harness({invoke("settings_set_clipboard_clear", 1, {{"seconds", 20}}),
                                 invoke("settings_get_snapshot", 2)},
                                env);
  EXPECT_EQ(result.reply_with_id(1)["err"],
            Json::parse(R"({"kind":"failed","message":"Not a directory"})"));
  EXPECT_EQ(result.reply_with_id(2)["ok"]["clipboardClearSec"], nullptr);
}

TEST(LifecycleHarness, FlagsNotificationsAndQuit) {
  TestHome home;
  accept_terms(home);
  auto env = home.environment();
  env["VANTLE_DEBUG"] = "2";
  env["VANTLE_EXPERIMENTAL"] = " on ";
  // Command 5 is sent after quit_app on purpose and must get no reply. Command 2 holds nothing but
  // blanks and gives no notification, while the text of command 3 is shown without the blanks and
  // line break around it.
  auto result = testing::run_harness(
      {invoke("app_get_flags", 1), invoke("notify_system_error", 2, {{"message", "   "}}),
       Json{{"sync", true}},
       invoke("notify_system_error", 3, {{"message", "  Vault is locked \n"}}),
       Json{{"sync", true}}, invoke("quit_app", 4), invoke("app_get_flags", 5)},
      env);
  // A debug value of "2" does not switch debug on, whereas " on " switches its flag on in spite of
  // the blanks.
  EXPECT_EQ(result.reply_with_id(1)["ok"], Json::parse(R"({"debug":false,"experimental":true})"));
  EXPECT_TRUE(effects_before_reply(result, 2).empty());
  EXPECT_EQ(
      effects_before_reply(result, 3),
      (std::vector<Json>{Json{{"notify", {{"title", "Vantle"}, {"body", "Vault is locked"}}}}}));
  EXPECT_EQ(result.lines.back(), (Json{{"exit", 0}}));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.replies("app_get_flags").size() == 1) << "nothing runs after quit";
}

}  // namespace
}  // namespace vantle

namespace vantle {
namespace {

TEST(HotkeyHarness, FirstStartRegistersTheDefaultAndPressesToggle) {
  TestHome home;
  accept_terms(home);
  // The two app_get_flags replies divide the lines by key press. The release falls into the first
  // stretch, so if it toggled as well, overlay-shown would appear there.
  auto result = testing::run_harness(
      {Json{{"hotkey", "press"}}, Json{{"hotkey", "release"}}, invoke("app_get_flags", 1),
       Json{{"hotkey", "press"}}, invoke("app_get_flags", 2), invoke("settings_get_snapshot", 3)},
      home.environment());
  EXPECT_TRUE(result.has_line(
      Json{{"shortcut", "register"}, {"accelerator", "Alt+Shift+P"}, {"ok", true}}));
  auto first = effects_before_reply(result, 1);
  auto second = effects_before_reply(result, 2);
  // The overlay starts visible: the first press hides it, the second shows it.
  EXPECT_EQ(std::count(first.begin(), first.end(), event("overlay-hidden")), 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), event("overlay-shown")), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), event("overlay-shown")), 1);
  EXPECT_EQ(result.reply_with_id(3)["ok"]["hotkey"], "Alt+Shift+P");
}

TEST(HotkeyHarness, ResetFallsBackWhenTheDefaultIsTaken) {
  TestHome home;
  accept_terms(home);
  // The refused shortcut is given in lower case and still stops Alt+Shift+P. The reset then takes
  // the second choice and reports it as a success.
  auto result =
      testing::run_harness({Json{{"refuse_shortcuts", {"alt+shift+p"}}},
                            invoke("settings_reset_hotkey", 1), invoke("settings_get_snapshot", 2)},
                           home.environment());
  EXPECT_EQ(result.reply_with_id(1)["ok"]["hotkey"], "CommandOrControl+Shift+P");
  EXPECT_EQ(result.reply_with_id(2)["ok"]["hotkey"], "CommandOrControl+Shift+P");
  std::ifstream file(preferences_file(home));
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // The fallback is saved like a chosen hotkey, so the file holds what was registered and not the
  // default that was refused.
  EXPECT_NE(text.find(R"("hotkey": "CommandOrControl+Shift+P")"), std::string::npos) << text;
}

TEST(HotkeyHarness, ShowMainTwiceRunsTheWholeSequenceTwice) {
  TestHome home;
  accept_terms(home);
  auto result =
      testing::run_harness({invoke("show_main", 1), invoke("show_main", 2)}, home.environment());
  // The overlay is visible from the start, so both calls meet a visible one. Unlike
  // toggle_overlay, show_main neither hides it nor skips the event.
  for (int id : {1, 2}) {
    auto effects = effects_before_reply(result, id);
    EXPECT_EQ(std::count(effects.begin(), effects.end(), event("overlay-shown")), 1) << id;
  }
}

}  // namespace
}  // namespace vantle

namespace vantle {
namespace {

TEST(SecondaryWindowsHarness, ClosedSettingsWindowIsCreatedAfreshAndEndsARecording) {
  TestHome home;
  accept_terms(home);
  auto result =
      testing::run_harness({invoke("open_settings", 1), Json{{"sync", true}},
                            invoke("settings_hotkey_workflow", 2,
                                   {{"action", {{"kind", "startRecording"}, {"sessionId", "s1"}}}}),
                            Json{{"close", "settings"}}, invoke("settings_get_snapshot", 3),
                            invoke("open_settings", 4), Json{{"sync", true}}},
                           home.environment());
  auto reopened = effects_before_reply(result, 4);
  // Closing the settings window removes it, unlike the overlay, which is hidden on a close
  // request. A window that was kept would give show and focus here.
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0]["op"], "create");
  EXPECT_EQ(result.reply_with_id(3)["ok"]["hotkey"], "Alt+Shift+P")
      << "the recording ended and the hotkey is registered again";
  // This stretch begins after the reply to startRecording, so the registration found here was
  // caused by closing the window and is not the one from start-up.
  auto after_close = effects_before_reply(result, 3);
  EXPECT_TRUE(
      std::count(after_close.begin(), after_close.end(),
                 Json{{"shortcut", "register"}, {"accelerator", "Alt+Shift+P"}, {"ok", true}}));
}

}  // namespace
}  // namespace vantle
