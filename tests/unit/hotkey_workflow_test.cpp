/*
 * Drives the hotkey commands through a Dispatcher and checks the answer, the registrations, the
 * saved preference and the recording session. Starting a recording releases the active hotkey;
 * committing registers and saves the new one; cancelling, or a commit that fails at the service or
 * the save, tries to bring back a working one. Session ids that have ended are remembered, so a
 * late start or commit under such an id changes nothing. HotkeyFixture holds the shared state and
 * the helpers, and its two subclasses differ in the saved hotkey and in whether start-up has
 * already run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hotkey/commands.h"
#include "hotkey/hotkey.h"
#include "hotkey/workflow.h"
#include "support/harness_run.h"
#include "support/shortcut_host.h"

namespace vantle {
namespace {

namespace fs = std::filesystem;

constexpr const char* SHAPE_FAILURE =
    "Hotkey must include at least two modifier keys and one non-modifier key.";
constexpr const char* SESSION_ENDED = "Recording session ended.";

// Answers in the harness's shape, so failures print readably.
Json result(bool recording, std::optional<std::string> session_id,
            std::optional<std::string> hotkey) {
  // The fields come from HotkeyWorkflowResult::to_json, so their names and order are pinned by the
  // dumped text in the first test, not here.
  return Json{
      {"ok", HotkeyWorkflowResult{recording, std::move(session_id), std::move(hotkey)}.to_json()}};
}
Json err(const std::string& text) { return Json{{"err", text}}; }

// The hotkey commands on a dispatcher, with the preferences in a private
// directory and the hotkey registered as at start-up.
class HotkeyFixture : public ::testing::Test {
 protected:
  // The saved hotkey is placed in memory only and no file is written, so a test can tell from the
  // file's existence whether something was saved. home_ must be declared before preferences_,
  // because its root is used here to build the path.
  explicit HotkeyFixture(std::optional<std::string> saved_hotkey = std::nullopt)
      : preferences_(PREFERENCES_LOCK_POISONED,
                     PreferencesState{
                         home_.root() / "config" / "preferences.json",
                         UserPreferences{std::nullopt, std::nullopt, std::move(saved_hotkey)}}) {
    register_hotkey_commands(dispatcher_, context_);
  }

  // Separate from the constructor, so a test can set host_.refused before the first registration
  // is tried.
  void start_up() { setup_hotkey(context_); }

  // {"ok": value} or {"err": failure}.
  Json call(std::string_view name, Json args) {
    // dispatch must run the callback before it returns, since the callback writes to this local.
    // Without an answer the result is an unanswered object, which equals neither result() nor
    // err() and so fails the comparison. The double dereference below first opens the optional and
    // then the Outcome.
    std::optional<Outcome> answer;
    dispatcher_.dispatch(name, std::move(args),
                         [&answer](Outcome outcome) { answer = std::move(outcome); });
    if (!answer) return Json{{"unanswered", name}};
    if (*answer) return Json{{"ok", **answer}};
    return Json{{"err", answer->error()}};
  }

  Json start(const std::string& id) {
    return call("settings_hotkey_workflow",
                {{"action", {{"kind", "startRecording"}, {"sessionId", id}}}});
  }
  Json commit(const std::string& id, const std::string& shortcut) {
    return call(
        "settings_hotkey_workflow",
        {{"action", {{"kind", "commitRecording"}, {"sessionId", id}, {"shortcut", shortcut}}}});
  }
  Json cancel(const std::string& id) {
    return call("settings_hotkey_workflow",
                {{"action", {{"kind", "cancelRecording"}, {"sessionId", id}}}});
  }
  Json reset() { return call("settings_reset_hotkey", Json::object()); }

  std::optional<std::string> recording_session() {
    return hotkey_.with([](HotkeyState& state) { return state.recording_session; });
  }
  std::optional<std::string> saved_hotkey() { return read_hotkey(preferences_); }
  std::vector<std::string>& registered() { return host_.registered; }

  // Points the preferences file below a regular file, so every save fails;
  // returns the save failure text the store reports for it.
  std::string make_preferences_unwritable() {
    // A directory cannot be created below a regular file, whatever the user's rights, so the save
    // also fails when the tests run as root.
    fs::path blocker = home_.root() / "blocker";
    std::ofstream(blocker) << "not a directory";
    preferences_.lock()->path = blocker / "vantle" / "preferences.json";
    std::optional<std::string> before = saved_hotkey();
    // A real save yields the exact error text for the running system, and the check below shows
    // that a failed save leaves the value in memory as it was.
    auto probe = set_hotkey(preferences_, "Control+Alt+Z");
    EXPECT_FALSE(probe.has_value());
    EXPECT_EQ(saved_hotkey(), before);
    return probe ? std::string() : probe.error();
  }

  // Order matters: members are built from top to bottom, and context_ and dispatcher_ are built
  // from the ones above them. Destruction runs the other way, so they go first.
  testing::TestHome home_;
  testing::ShortcutHost host_;
  PreferencesRecord preferences_;
  HotkeyRecord hotkey_{HOTKEY_LOCK_POISONED};
  int toggles_ = 0;
  HotkeyContext context_{preferences_, hotkey_, host_, [this] { ++toggles_; }};
  Dispatcher dispatcher_{host_};
};

class HotkeyWorkflow : public HotkeyFixture {
 protected:
  // With nothing saved or refused, start-up registers Alt+Shift+P, so each test of this class
  // begins with that hotkey active.
  HotkeyWorkflow() { start_up(); }
};

TEST_F(HotkeyWorkflow, StartReleasesTheHotkeyAndOnlyOneSessionRecords) {
  ASSERT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});

  EXPECT_EQ(start("A").dump(),
            R"({"ok":{"recording":true,"sessionId":"A","hotkey":"Alt+Shift+P"}})");
  EXPECT_TRUE(registered().empty());
  EXPECT_EQ(host_.calls.back(), "unregister Alt+Shift+P");

  std::size_t calls = host_.calls.size();
  EXPECT_EQ(start("A"), result(true, "A", "Alt+Shift+P"));
  EXPECT_EQ(start("B"), err("Hotkey recording is already in progress."));
  EXPECT_EQ(host_.calls.size(), calls) << "repeat start and refused start touch the service";
  EXPECT_EQ(recording_session(), "A");

  // Presses cannot arrive while nothing is registered, but the callback itself
  // only ever toggles on a press.
  on_hotkey_event(context_, true);
  on_hotkey_event(context_, false);
  EXPECT_EQ(toggles_, 1);
}

TEST_F(HotkeyWorkflow, CommitRegistersSavesTheTrimmedTextAndEndsTheSession) {
  ASSERT_TRUE(start("A").contains("ok"));
  EXPECT_EQ(commit("A", "  Control+Alt+K \t"), result(false, std::nullopt, "Control+Alt+K"));
  EXPECT_EQ(registered(), std::vector<std::string>{"Control+Alt+K"});
  EXPECT_EQ(current_hotkey(hotkey_), "Control+Alt+K");
  EXPECT_EQ(saved_hotkey(), "Control+Alt+K");
  // Read back from disk, because saved_hotkey() reports what the record holds in memory.
  EXPECT_EQ(read_preferences_file(preferences_.lock()->path).hotkey, "Control+Alt+K");

  std::size_t calls = host_.calls.size();
  // A has ended, so this start must not release the new hotkey; the answer simply reports that
  // nothing is recording.
  EXPECT_EQ(start("A"), result(false, std::nullopt, "Control+Alt+K")) << "ended id restarted";
  EXPECT_EQ(commit("A", "Control+Alt+J"), err(SESSION_ENDED));
  EXPECT_EQ(host_.calls.size(), calls);
  EXPECT_EQ(recording_session(), std::nullopt);
}

// A commit rejected for its text or its session id is harmless and can be repeated, unlike one the
// service refuses, which ends the session. Ids are compared exactly, so a does not match A. The
// last commit proves that the session was still usable.
TEST_F(HotkeyWorkflow, CommitChecksChangeNothingAndTheSessionKeepsRecording) {
  ASSERT_TRUE(start("A").contains("ok"));
  struct Case {
    const char* session;
    const char* shortcut;
    const char* failure;
  };
  const Case cases[] = {
      {"A", "", "Hotkey cannot be empty."},  {"A", " \n ", "Hotkey cannot be empty."},
      {"A", "Control+K", SHAPE_FAILURE},     {"A", "Control+Shift", SHAPE_FAILURE},
      {"A", "Alt+Shift++", SHAPE_FAILURE},   {"B", "Control+Alt+K", SESSION_ENDED},
      {"a", "Control+Alt+K", SESSION_ENDED},
  };
  std::size_t calls = host_.calls.size();
  for (const auto& c : cases) {
    EXPECT_EQ(commit(c.session, c.shortcut), err(c.failure)) << c.session << " " << c.shortcut;
    EXPECT_EQ(recording_session(), "A") << c.shortcut;
  }
  EXPECT_EQ(host_.calls.size(), calls);
  EXPECT_TRUE(registered().empty()) << "nothing is registered until the session ends";
  EXPECT_EQ(saved_hotkey(), std::nullopt);

  EXPECT_EQ(commit("A", "Control+Alt+K"), result(false, std::nullopt, "Control+Alt+K"));
}

TEST_F(HotkeyWorkflow, CommitWithoutAnyRecordingIsRefusedAsEnded) {
  EXPECT_EQ(commit("A", "Control+Alt+K"), err(SESSION_ENDED));
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});
}

// Each failure ends the session and leaves some hotkey registered. In the third case Control+Alt+J
// is refused, then the previous Alt+Shift+P, so CommandOrControl+Shift+P becomes active; it is not
// saved, and the preference stays at Alt+Shift+P.
TEST_F(HotkeyWorkflow, RefusedCommitGivesWayToThePreviousHotkeyOrABuiltIn) {
  struct Case {
    const char* name;
    const char* shortcut;
    std::vector<std::string> refused;
    std::string restored;
  };
  const Case cases[] = {
      {"held by another program", "Control+Alt+J", {"control+alt+j"}, "Alt+Shift+P"},
      {"not a key the service knows", "Control+Alt+Bogus", {}, "Alt+Shift+P"},
      {"previous one also gone",
       "Control+Alt+J",
       {"Control+Alt+J", "Alt+Shift+P"},
       "CommandOrControl+Shift+P"},
  };
  for (const auto& c : cases) {
    // The refusals of the previous case must go first, or reset could not return to Alt+Shift+P.
    host_.refused.clear();
    ASSERT_TRUE(reset().contains("ok")) << c.name;
    // The case name serves as session id, because an id that has just ended could not be started
    // again.
    ASSERT_TRUE(start(c.name).contains("ok")) << c.name;
    host_.refused = c.refused;
    EXPECT_EQ(commit(c.name, c.shortcut),
              err("This hotkey is unavailable. Try a different key combination."))
        << c.name;
    EXPECT_EQ(registered(), std::vector<std::string>{c.restored}) << c.name;
    EXPECT_EQ(current_hotkey(hotkey_), c.restored) << c.name;
    EXPECT_EQ(recording_session(), std::nullopt) << c.name;
    EXPECT_EQ(saved_hotkey(), "Alt+Shift+P") << c.name << ": the reset's save was replaced";
  }
}

TEST_F(HotkeyWorkflow, UnsavedCommitReleasesTheNewHotkeyAndRestoresThePrevious) {
  std::string save_error = make_preferences_unwritable();
  ASSERT_FALSE(save_error.empty());
  ASSERT_TRUE(start("A").contains("ok"));

  EXPECT_EQ(commit("A", "Control+Alt+K"), err("Failed to save hotkey preference: " + save_error));
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});
  EXPECT_EQ(current_hotkey(hotkey_), "Alt+Shift+P");
  EXPECT_EQ(saved_hotkey(), std::nullopt);
  EXPECT_EQ(recording_session(), std::nullopt);
  // Registration comes before the save, so a failed save has to be undone: the new hotkey is
  // released before the old one is registered again. The log holds five calls by now, so stepping
  // back three is in range.
  const std::vector<std::string> tail(host_.calls.end() - 3, host_.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"register Control+Alt+K", "unregister Control+Alt+K",
                                            "register Alt+Shift+P"}));
}

TEST_F(HotkeyWorkflow, CancelEndsOnlyTheRecordingSessionButRemembersAnyId) {
  // Cancelling an id that was never started still marks it as ended, so a start that arrives after
  // its own cancel does not release the hotkey.
  EXPECT_EQ(cancel("never"), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(start("never"), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});

  ASSERT_TRUE(start("A").contains("ok"));
  std::size_t calls = host_.calls.size();
  EXPECT_EQ(cancel("other"), result(true, "A", "Alt+Shift+P"));
  EXPECT_EQ(host_.calls.size(), calls) << "a stranger's cancel touches the service";
  // An ended id is answered as not recording even while another one records.
  EXPECT_EQ(start("other"), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(recording_session(), "A");

  EXPECT_EQ(cancel("A"), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});
  EXPECT_EQ(start("other"), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(saved_hotkey(), std::nullopt) << "cancel saves nothing";
}

// After s17 ends, s1 has dropped out and s2 is the oldest kept. Adding s17 a second time would
// push out s2 with the size still at 16, so the start of s2, not the size check, is what reveals a
// duplicate. Starting s1 comes last because it opens a recording.
TEST_F(HotkeyWorkflow, OnlyTheSixteenLatestEndedSessionsAreRemembered) {
  for (int n = 1; n <= 17; ++n) {
    // Appended rather than `"x" + std::to_string(n)`, which g++ 12 at -O3
    // misreads as an overlapping copy (-Wrestrict).
    std::string id = std::string("s").append(std::to_string(n));
    ASSERT_EQ(start(id), result(true, id, "Alt+Shift+P")) << id;
    ASSERT_EQ(cancel(id), result(false, std::nullopt, "Alt+Shift+P")) << id;
  }
  ASSERT_TRUE(cancel("s17").contains("ok"));  // already remembered: not added twice
  EXPECT_EQ(hotkey_.lock()->ended_sessions.size(), 16u);
  EXPECT_EQ(start("s2"), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(start("s1"), result(true, "s1", "Alt+Shift+P")) << "the oldest id was kept";
}

// Reset works in the middle of a recording, here B, and marks it as ended. With Alt+Shift+P
// refused the second default is registered and saved; once the refusal is lifted, another reset
// goes through the defaults from the start and replaces it.
TEST_F(HotkeyWorkflow, ResetEndsTheRecordingAndSavesTheFirstDefaultThatRegisters) {
  ASSERT_TRUE(start("A").contains("ok"));
  ASSERT_TRUE(commit("A", "Control+Alt+K").contains("ok"));
  ASSERT_TRUE(start("B").contains("ok"));

  host_.refused = {"alt+shift+p"};
  EXPECT_EQ(reset(), result(false, std::nullopt, "CommandOrControl+Shift+P"));
  EXPECT_EQ(registered(), std::vector<std::string>{"CommandOrControl+Shift+P"});
  EXPECT_EQ(saved_hotkey(), "CommandOrControl+Shift+P");
  EXPECT_EQ(recording_session(), std::nullopt);
  EXPECT_EQ(commit("B", "Control+Alt+J"), err(SESSION_ENDED));

  host_.refused.clear();
  EXPECT_EQ(reset(), result(false, std::nullopt, "Alt+Shift+P"));
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});
  EXPECT_EQ(saved_hotkey(), "Alt+Shift+P");
}

TEST_F(HotkeyWorkflow, ResetWithNoDefaultAvailableRestoresThePrevious) {
  ASSERT_TRUE(start("A").contains("ok"));
  ASSERT_TRUE(commit("A", "Control+Alt+K").contains("ok"));
  // Reset succeeds only with a default, so refusing both makes it fail, and Control+Alt+K must end
  // up active and saved as it was.
  host_.refused = {"Alt+Shift+P", "CommandOrControl+Shift+P"};

  EXPECT_EQ(reset(), err("Default hotkey is unavailable. Try a different key combination."));
  EXPECT_EQ(registered(), std::vector<std::string>{"Control+Alt+K"});
  EXPECT_EQ(current_hotkey(hotkey_), "Control+Alt+K");
  EXPECT_EQ(saved_hotkey(), "Control+Alt+K");
}

TEST_F(HotkeyWorkflow, UnsavedResetRestoresThePrevious) {
  ASSERT_TRUE(start("A").contains("ok"));
  ASSERT_TRUE(commit("A", "Control+Alt+K").contains("ok"));
  // Called after the commit, which has to save Control+Alt+K before saving is made to fail.
  std::string save_error = make_preferences_unwritable();

  EXPECT_EQ(reset(), err("Failed to save hotkey preference: " + save_error));
  EXPECT_EQ(registered(), std::vector<std::string>{"Control+Alt+K"});
  EXPECT_EQ(current_hotkey(hotkey_), "Control+Alt+K");
  EXPECT_EQ(saved_hotkey(), "Control+Alt+K");
}

TEST_F(HotkeyWorkflow, ClosingTheSettingsWindowEndsTheRecordingOnce) {
  ASSERT_TRUE(start("A").contains("ok"));
  end_recording_on_settings_close(context_);  // the close request
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});
  EXPECT_EQ(recording_session(), std::nullopt);

  // The first call has already ended the session, so the second must neither register again nor
  // touch the service.
  std::size_t calls = host_.calls.size();
  end_recording_on_settings_close(context_);  // the destruction that follows
  EXPECT_EQ(host_.calls.size(), calls);

  EXPECT_EQ(commit("A", "Control+Alt+K"), err(SESSION_ENDED));
  EXPECT_EQ(registered(), std::vector<std::string>{"Alt+Shift+P"});
  EXPECT_EQ(start("A"), result(false, std::nullopt, "Alt+Shift+P"));
}

// The command's answer and the event a change of the service sends to the
// pages carry the same shape.
TEST_F(HotkeyWorkflow, TheServiceCommandAndEventTellWhatCarriesTheHotkeyAndTheBoundTrigger) {
  struct Case {
    ShortcutStatus status;
    const char* expected;
  };
  const Case cases[] = {
      {{ShortcutServiceKind::x11_grab, {}, {}},
       R"({"ok":{"service":"x11","trigger":null,"failure":null}})"},
      {{ShortcutServiceKind::portal, "Ctrl+Alt+K", {}},
       R"({"ok":{"service":"portal","trigger":"Ctrl+Alt+K","failure":null}})"},
      {{ShortcutServiceKind::portal, {}, {}},
       R"({"ok":{"service":"portal","trigger":null,"failure":null}})"},
      {{ShortcutServiceKind::portal, {}, "Portal operation not allowed"},
       R"({"ok":{"service":"portal","trigger":null,"failure":"Portal operation not allowed"}})"},
      {{ShortcutServiceKind::none, {}, {}},
       R"({"ok":{"service":"none","trigger":null,"failure":null}})"},
  };
  for (const auto& c : cases) {
    // The command reads the status from the host, while the event function gets it as an argument;
    // wrapping the payload in ok lets one expected text serve for both.
    host_.status = c.status;
    EXPECT_EQ(call("settings_hotkey_service", Json::object()).dump(), c.expected);

    host_.events.clear();
    on_shortcut_service_changed(host_, c.status);
    ASSERT_EQ(host_.events.size(), 1u) << c.expected;
    EXPECT_EQ(host_.events[0]["event"], "hotkey-service-changed");
    EXPECT_EQ((Json{{"ok", host_.events[0]["payload"]}}).dump(), c.expected);
  }
}

// The refusals have to name the command and its action argument, but the rest of the wording is
// left open. Kinds are matched exactly, so StartRecording with a capital S is unknown. The checks
// after the loop show that no case opened a session, marked one as ended or reached the service.
TEST_F(HotkeyWorkflow, MalformedActionsAreRefusedBeforeTheHandlerRuns) {
  struct Case {
    const char* name;
    Json args;
  };
  const Case cases[] = {
      {"no action", Json::object()},
      {"action null", {{"action", nullptr}}},
      {"action not an object", {{"action", "startRecording"}}},
      {"no kind", {{"action", {{"sessionId", "A"}}}}},
      {"unknown kind", {{"action", {{"kind", "StartRecording"}, {"sessionId", "A"}}}}},
      {"kind not a text", {{"action", {{"kind", 1}, {"sessionId", "A"}}}}},
      {"no session", {{"action", {{"kind", "startRecording"}}}}},
      {"session null", {{"action", {{"kind", "cancelRecording"}, {"sessionId", nullptr}}}}},
      {"session not a text", {{"action", {{"kind", "startRecording"}, {"sessionId", 7}}}}},
      {"commit without shortcut", {{"action", {{"kind", "commitRecording"}, {"sessionId", "A"}}}}},
      {"shortcut not a text",
       {{"action", {{"kind", "commitRecording"}, {"sessionId", "A"}, {"shortcut", {"K"}}}}}},
  };
  std::size_t calls = host_.calls.size();
  for (const auto& c : cases) {
    Json answer = call("settings_hotkey_workflow", c.args);
    ASSERT_TRUE(answer.contains("err") && answer["err"].is_string()) << c.name << ": " << answer;
    std::string text = answer["err"].get<std::string>();
    EXPECT_NE(text.find("settings_hotkey_workflow"), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("action"), std::string::npos) << c.name << ": " << text;
  }
  EXPECT_EQ(host_.calls.size(), calls);
  EXPECT_EQ(recording_session(), std::nullopt);
  EXPECT_TRUE(hotkey_.lock()->ended_sessions.empty());
}

// Alt+P has one modifier where two are needed, so start-up has to pass over it and turn to the
// built-in hotkeys.
class HotkeyStartup : public HotkeyFixture {
 protected:
  HotkeyStartup() : HotkeyFixture("Alt+P") {}
};

TEST_F(HotkeyStartup, SkipsASavedHotkeyOfTheWrongShapeAndChangesNoPreference) {
  start_up();
  EXPECT_EQ(current_hotkey(hotkey_), "Alt+Shift+P");
  EXPECT_EQ(host_.calls, std::vector<std::string>{"register Alt+Shift+P"});
  EXPECT_EQ(saved_hotkey(), "Alt+P");
  EXPECT_FALSE(fs::exists(preferences_.lock()->path)) << "start-up wrote the preferences";
}

TEST_F(HotkeyStartup, LeavesTheHotkeyAbsentWhenNothingRegisters) {
  host_.refused = {"Alt+Shift+P", "CommandOrControl+Shift+P"};
  start_up();
  EXPECT_EQ(current_hotkey(hotkey_), std::nullopt);

  // A recording from the unarmed state arms a built-in once one is free.
  ASSERT_EQ(start("A"), result(true, "A", std::nullopt));
  // The last entry is still start-up's second refusal, so the start made no unregister call.
  EXPECT_EQ(host_.calls.back(), "refuse CommandOrControl+Shift+P") << "released an absent hotkey";
  host_.refused.clear();
  // Cancelling goes through the fallbacks again, and with the refusals lifted the first built-in
  // registers.
  EXPECT_EQ(cancel("A"), result(false, std::nullopt, "Alt+Shift+P"));
}

TEST_F(HotkeyStartup, EachPressTogglesOnceAndReleasesDoNothing) {
  start_up();
  on_hotkey_event(context_, true);
  on_hotkey_event(context_, false);
  on_hotkey_event(context_, true);
  on_hotkey_event(context_, false);
  EXPECT_EQ(toggles_, 2);
}

}  // namespace
}  // namespace vantle
