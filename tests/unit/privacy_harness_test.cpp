// Clearing the clipboard after a copy and ending the session when the
// screen locks, driven through the harness.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::HarnessResult;
using testing::TestHome;

// Plays scripted JSON lines into the harness and judges the app by the lines it prints and the
// calls the fake bw records. Every run has its own TestHome, and anything the app needs on disk, a
// bw scenario or a preferences file, is written there before the harness starts. Replies with
// chosen ids serve as markers in the output, so a clipboard clear or a logout event is counted
// only in the stretch under test. Time moves by clock lines in the input, which lets an hour pass
// without waiting.
const std::string TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";
const Json UNLOCK = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"};
// A braced list of string-keyed pairs becomes a JSON object, here {"clipboard":"clear"}. Printed
// lines are compared whole, so a line with one more member would not count.
const Json CLEARED = {{"clipboard", "clear"}};
const Json LOGGED_OUT = {{"event", "bw-logged-out"}, {"payload", nullptr}};
const Json COPY = {{"page", "main"}, {"op", "copy"}};
const Json SCREEN_LOCK = {{"screen", "lock"}};
const Json SYNC = {{"sync", true}};

Json invoke(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}

Json advance(double seconds) { return Json{{"clock", {{"advance", seconds}}}}; }

// A marker in the output: the reply to a snapshot request with this id.
Json mark(int id) { return invoke("settings_get_snapshot", id); }

// A page copies only what it read in a live session: unlocked, and read.
std::vector<Json> unlocked_and_read(const TestHome& home) {
  // Writing the scenario is a side effect the returned lines depend on: call this before running
  // the harness with the same home, and put its lines first. Ids 90 and 91 stay clear of the small
  // ids the tests use as markers.
  home.write_scenario(Json::array({Json{{"args", UNLOCK}, {"stdout", TOKEN}}}));
  return {invoke("bw_unlock", 90, {{"password", "pw"}}), SYNC,
          invoke("vault_search", 91, {{"query", "x"}})};
}

// How many times `line` was printed between the replies with ids `from`
// and `to`.
int count_between(const HarnessResult& result, int from, int to, const Json& line) {
  // Counting starts at the `from` reply and stops at `to`. A line with no id reads as -1, which no
  // marker uses. If `to` never appears the test fails, since the count would then cover an
  // open-ended stretch.
  bool inside = false;
  int count = 0;
  for (const auto& printed : result.lines) {
    if (printed.contains("reply") && printed.value("id", -1) == from) inside = true;
    if (printed.contains("reply") && printed.value("id", -1) == to) return count;
    if (inside && printed == line) ++count;
  }
  ADD_FAILURE() << "no reply with id " << to;
  return count;
}

TEST(ClipboardClearingHarness, ClearsOnlyAtTheChosenTimeAfterTheLastCopy) {
  struct Case {
    const char* name;
    Json seconds;  // null: never
    // Steps after the choice: a copy, or a clock move in seconds.
    std::vector<Json> steps;
    int cleared;
  };
  // With 10 s chosen, copies at 0 and 6 leave the clipboard alone at 12, only 6 s after the second
  // copy. Four seconds more make it 10, so it is cleared at 16, and another 60 s must not clear it
  // again.
  const Case cases[] = {
      {"never", nullptr, {COPY, advance(3600)}, 0},
      {"ten seconds, not yet", 10, {COPY, advance(9.9)}, 0},
      {"ten seconds", 10, {COPY, advance(9.9), advance(0.1)}, 1},
      {"ninety seconds", 90, {COPY, advance(89), advance(2)}, 1},
      {"a second copy starts the time afresh", 10, {COPY, advance(6), COPY, advance(6)}, 0},
      {"then clears once", 10, {COPY, advance(6), COPY, advance(6), advance(4), advance(60)}, 1},
      {"no copy, nothing to clear", 10, {advance(60)}, 0},
  };
  for (const auto& c : cases) {
    TestHome home;
    std::vector<Json> input = unlocked_and_read(home);
    input.push_back(invoke("settings_set_clipboard_clear", 1, {{"seconds", c.seconds}}));
    // Placed after the setting is made, so only what the steps cause is counted.
    input.push_back(mark(2));
    for (const auto& step : c.steps) {
      input.push_back(step);
      input.push_back(SYNC);
    }
    input.push_back(mark(3));
    auto result = testing::run_harness(input, home.environment());
    EXPECT_EQ(result.reply_with_id(1)["ok"], nullptr) << c.name;
    EXPECT_EQ(count_between(result, 2, 3, CLEARED), c.cleared) << c.name;
  }
}

TEST(ClipboardClearingHarness, ChangingTheTimeAppliesFromTheNextCopy) {
  TestHome home;
  std::vector<Json> input = unlocked_and_read(home);
  // The change to never comes while the first copy's 30 s are still running, and that copy is
  // cleared all the same. The second copy, made under never, outlasts an hour.
  for (const Json& line :
       {invoke("settings_set_clipboard_clear", 1, {{"seconds", 30}}), COPY,
        invoke("settings_set_clipboard_clear", 2, {{"seconds", nullptr}}), mark(3), advance(30),
        SYNC, mark(4), COPY, advance(3600), SYNC, mark(5)}) {
    input.push_back(line);
  }
  auto result = testing::run_harness(input, home.environment());
  EXPECT_EQ(count_between(result, 3, 4, CLEARED), 1) << "the copy made while 30 s was chosen";
  EXPECT_EQ(count_between(result, 4, 5, CLEARED), 0) << "the copy made with never";
}

// Unlocks with the fake bw, chooses whether to lock with the screen, then
// locks the screen and asks bw to sync, which shows whether the session
// token is still handed to bw.
struct LockRun {
  HarnessResult result;
  std::vector<Json> calls;
};

LockRun lock_the_screen(bool unlocked, Json enabled) {
  TestHome home;
  home.write_scenario(Json::array(
      {Json{{"args", UNLOCK}, {"stdout", TOKEN}}, Json{{"args", {"sync"}}, {"stdout", ""}}}));
  std::vector<Json> input;
  if (unlocked) {
    input.push_back(invoke("bw_unlock", 1, {{"password", "pw"}}));
    input.push_back(SYNC);
  }
  // Chosen after the unlock, so the setting has to take hold for a session already open.
  input.push_back(invoke("settings_set_lock_on_screen_lock", 2, {{"enabled", enabled}}));
  input.push_back(mark(3));
  input.push_back(SCREEN_LOCK);
  input.push_back(mark(4));
  // Sent last, so that the final recorded bw call shows which token, if any, outlived the screen
  // lock.
  input.push_back(invoke("bw_sync", 5));
  LockRun run{testing::run_harness(input, home.environment()), {}};
  // Read after the run has finished and before `home` goes out of scope.
  run.calls = home.bw_calls();
  return run;
}

TEST(ScreenLockHarness, EndsTheSessionOnlyWhenChosen) {
  struct Case {
    const char* name;
    bool unlocked;
    bool enabled;
    int cleared;
    int announced;
    bool token_kept;
  };
  // In the last row no session exists to end, so no logout is announced, yet the clipboard is
  // still cleared. No token is kept there because none was ever held.
  const Case cases[] = {
      {"on, while unlocked", true, true, 1, 1, false},
      {"off, while unlocked", true, false, 0, 0, true},
      {"on, nothing unlocked: the clipboard only", false, true, 1, 0, false},
  };
  for (const auto& c : cases) {
    const LockRun run = lock_the_screen(c.unlocked, c.enabled);
    EXPECT_TRUE(run.result.has_line(Json{{"screen_lock", c.enabled ? "watch" : "unwatch"}}))
        << c.name;
    EXPECT_EQ(count_between(run.result, 3, 4, CLEARED), c.cleared) << c.name;
    EXPECT_EQ(count_between(run.result, 3, 4, LOGGED_OUT), c.announced) << c.name;
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(run.calls.empty()) << c.name;
    const Json& sync = run.calls.back();
    EXPECT_EQ(sync["argv"], Json({"sync"})) << c.name;
    if (c.token_kept) {
      EXPECT_EQ(sync["env"]["BW_SESSION"], TOKEN) << c.name;
    } else {
      EXPECT_EQ(sync["env"]["BW_SESSION"], nullptr) << c.name;
    }
  }
}

TEST(ScreenLockHarness, AStoredChoiceIsWatchedFromTheStart) {
  struct Case {
    const char* name;
    const char* file;
    bool watched;
  };
  // A file without the key counts as switched off.
  const Case cases[] = {
      {"chosen", R"({"lock_on_screen_lock":true})", true},
      {"switched off", R"({"lock_on_screen_lock":false})", false},
      {"a file from before the choice", R"({"session_ttl_min":480})", false},
  };
  for (const auto& c : cases) {
    TestHome home;
    const auto file = home.root() / "config/app.vantle/preferences.json";
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // harness starts. It would not create missing directories itself, hence the step above.
    std::ofstream(file) << c.file;
    // With no input, no setter can run, so a watch line can come only from the stored file.
    auto result = testing::run_harness({}, home.environment());
    EXPECT_EQ(result.has_line(Json{{"screen_lock", "watch"}}), c.watched) << c.name;
  }
}

}  // namespace
}  // namespace vantle
