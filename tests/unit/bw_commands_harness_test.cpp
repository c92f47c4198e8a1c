// The account commands driven through the harness against the fake bw.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::HarnessResult;
using testing::TestHome;

// The scenarios print this token, and the tests look for the same text in BW_SESSION of later
// calls.
const std::string TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";  // 44 characters
// The two forms differ only in where --raw stands. The first is tried first, and the second
// follows only when that one succeeds without printing a token.
const Json UNLOCK_FIRST = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"};
const Json UNLOCK_SECOND = {"unlock", "--raw", "--passwordenv", "BW_PASSWORD", "--nointeraction"};

// The reply carries the same id, and reply_with_id() wants exactly one match, so ids must not
// repeat within a run.
Json invoke(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}

// The defaults describe a bw that succeeds and writes nothing to stderr; a failing one needs both
// the exit code and the message.
Json rule(Json args, std::string stdout_text, int exit_code = 0, std::string stderr_text = "") {
  return Json{{"args", std::move(args)},
              {"stdout", std::move(stdout_text)},
              {"stderr", std::move(stderr_text)},
              {"exit", exit_code}};
}

// Tests compare the whole object, so an extra or missing member fails them too. A command with
// nothing to return has null as its value.
Json ok_reply(const std::string& name, int id, Json value) {
  return Json{{"reply", name}, {"id", id}, {"ok", std::move(value)}};
}

Json err_reply(const std::string& name, int id, std::string kind, std::string message) {
  return Json{{"reply", name}, {"id", id}, {"err", {{"kind", kind}, {"message", message}}}};
}

// Takes entries that have an argv, as bw_calls() returns them; a const lookup of a missing key is
// not allowed.
std::vector<Json> argv_of(const std::vector<Json>& calls) {
  std::vector<Json> argv;
  for (const auto& call : calls) argv.push_back(call["argv"]);
  return argv;
}

// Started from the desktop, the program sees a PATH without the user's nvm
// Node; `bw` installed with that Node's npm must still run, with that Node.
TEST(BwLocateHarness, BwOfAnNvmNodeIsFoundAndRunsWithTheNodeBesideIt) {
  // A bw in one of these places could answer instead of the one planted below, and the result
  // would then say nothing about nvm.
  for (const char* installed : {"/usr/local/bin/bw", "/usr/bin/bw", "/opt/homebrew/bin/bw"}) {
    if (std::filesystem::exists(installed)) GTEST_SKIP() << installed << " exists";
  }
  TestHome home;
  // environment() sets HOME to the "home" directory under the root, so this is ~/.nvm as the
  // harness sees it.
  const std::filesystem::path bin =
      home.root() / "home" / ".nvm" / "versions" / "node" / "v20.11.1" / "bin";
  std::filesystem::create_directories(bin);
  // This Node runs the fake bw in place of the script it is given; any
  // other Node would run the script, which fails.
  std::ofstream(bin / "node") << "#!/bin/sh\nshift\nexec '" VANTLE_FAKE_BW "' \"$@\"\n";
  // env looks for node in the child's PATH and passes it this script's path as first argument. The
  // planted node shifts that path off and hands the remaining arguments to the fake bw.
  std::ofstream(bin / "bw") << "#!/usr/bin/env node\nprocess.exit(3);\n";
  ::chmod((bin / "node").c_str(), 0755);
  ::chmod((bin / "bw").c_str(), 0755);
  // The PATH expected for the child: the directory of the planted node in front of the bare one
  // the harness is started with. Without that directory, env would not find the planted node.
  const std::string path = bin.string() + ":/usr/bin:/bin";
  home.write_scenario(Json::array(
      {Json{{"args", {"--version"}}, {"env", {{"PATH", path}}}, {"stdout", "2026.6.0"}}}));
  auto env = home.environment();
  // environment() points this variable straight at the fake bw, which would bypass the search
  // under test.
  env.erase("VANTLE_BW_PATH");
  // Replaces the inherited PATH, which might already lead to a bw or a node of the developer's.
  env["PATH"] = "/usr/bin:/bin";

  auto result = testing::run_harness({invoke("bw_check", 1)}, env);
  EXPECT_EQ(result.reply_with_id(1), ok_reply("bw_check", 1, {{"version", "2026.6.0"}}));
}

TEST(BwStatusHarness, InterpretsWhatBwStatusPrints) {
  struct Case {
    const char* name;
    std::string stdout_text;
    Json expected;  // the reply's ok value, or {"kind":...} for an error
  };
  // The status text is passed on unchanged, so "Unlocked" keeps its capital. A member of the wrong
  // type counts as absent: the number 3 as status gives "unknown", and 7 as userEmail gives null.
  // A JSON value that is no object gives the same result, not an error.
  const Case cases[] = {
      {"locked account",
       R"({"status":"locked","userEmail":"a@b.c","serverUrl":"https://x"})",
       {{"status", "locked"}, {"user_email", "a@b.c"}, {"server_url", "https://x"}}},
      {"status kept as printed",
       R"({"status":"Unlocked"})",
       {{"status", "Unlocked"}, {"user_email", nullptr}, {"server_url", nullptr}}},
      {"mistyped members",
       R"({"status":3,"userEmail":7})",
       {{"status", "unknown"}, {"user_email", nullptr}, {"server_url", nullptr}}},
      {"not an object",
       "[]",
       {{"status", "unknown"}, {"user_email", nullptr}, {"server_url", nullptr}}},
  };
  for (const auto& c : cases) {
    // A new home for each case, so that neither rules nor log entries carry over.
    TestHome home;
    home.write_scenario(Json::array({rule({"status"}, c.stdout_text)}));
    auto result = testing::run_harness({invoke("bw_status", 1)}, home.environment());
    EXPECT_EQ(result.reply_with_id(1), ok_reply("bw_status", 1, c.expected)) << c.name;
  }

  // Spaces and a newline must be reported just like no output at all, so a check for length zero
  // would not be enough.
  for (const std::string blank : {"", "  \n "}) {
    TestHome home;
    home.write_scenario(Json::array({rule({"status"}, blank)}));
    auto result = testing::run_harness({invoke("bw_status", 1)}, home.environment());
    EXPECT_EQ(result.reply_with_id(1),
              err_reply("bw_status", 1, "invalid_output", "bw status returned empty output"));
  }

  TestHome home;
  home.write_scenario(Json::array({rule({"status"}, "You are not logged in.")}));
  auto result = testing::run_harness({invoke("bw_status", 1)}, home.environment());
  const Json err = result.reply_with_id(1)["err"];
  // Text that is not JSON has the same kind as blank output; only the message tells them apart.
  EXPECT_EQ(err["kind"], "invalid_output");
  // rfind() with position 0 tests for a prefix. What follows is the parser's own wording, which
  // the test leaves open.
  EXPECT_EQ(err["message"].get<std::string>().rfind("bw status returned invalid JSON: ", 0), 0u)
      << err;
}

TEST(BwUnlockHarness, StoresTheTokenWithTheConfiguredLifetime) {
  TestHome home;
  // The token is printed with a line end, yet the sync below must receive it without one.
  home.write_scenario(Json::array({rule(UNLOCK_FIRST, TOKEN + "\n"), rule({"sync"}, "")}));
  auto result = testing::run_harness(
      {invoke("bw_unlock", 1, {{"password", "hunter2"}}), invoke("bw_sync", 2)},
      home.environment());
  // No preferences file was written in this home, so this is the default lifetime: 24 hours, 24 *
  // 3600 = 86400 seconds.
  EXPECT_EQ(result.reply_with_id(1), ok_reply("bw_unlock", 1, {{"expires_in_sec", 86400}}));
  EXPECT_EQ(result.reply_with_id(2), ok_reply("bw_sync", 2, nullptr));

  auto calls = home.bw_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["argv"], UNLOCK_FIRST);
  EXPECT_EQ(calls[0]["env"]["BW_PASSWORD"], "hunter2");
  // A variable the log does not hold reads as null, so this says that the unlock got no session.
  EXPECT_EQ(calls[0]["env"]["BW_SESSION"], nullptr);
  // The token reaches the next command through its environment, and the password does not go along
  // with it.
  EXPECT_EQ(calls[1]["env"]["BW_SESSION"], TOKEN);
  EXPECT_EQ(calls[1]["env"]["BW_PASSWORD"], nullptr);
}

TEST(BwUnlockHarness, StoredTimeoutPreferenceSetsTheLifetime) {
  TestHome home;
  // TestHome creates "config" but not the directory below it, and an ofstream would not create it
  // either.
  std::filesystem::create_directories(home.root() / "config/app.vantle");
  std::ofstream(home.root() / "config/app.vantle/preferences.json")
      << R"({"terms":null,"session_ttl_min":240,"hotkey":null})";
  home.write_scenario(Json::array({rule(UNLOCK_FIRST, TOKEN)}));
  auto result =
      testing::run_harness({invoke("bw_unlock", 1, {{"password", "pw"}})}, home.environment());
  // The preference is in minutes and the reply in seconds: 240 * 60 = 14400.
  EXPECT_EQ(result.reply_with_id(1), ok_reply("bw_unlock", 1, {{"expires_in_sec", 14400}}));
}

TEST(BwUnlockHarness, FallsBackToTheSecondFormOnlyWhenTheFirstPrintsNoToken) {
  struct Case {
    const char* name;
    Json rules;
    Json expected_reply;
    std::vector<Json> expected_argv;
  };
  // The choice depends on how the first form ends. Exit 0 without a token leads to the second
  // form, whose output may wrap the token in an export line. Exit 1 ends the attempt at once, so a
  // wrong password is sent to bw only once.
  const Case cases[] = {
      {"sentence then token",
       Json::array({rule(UNLOCK_FIRST, "Your vault is now unlocked!"),
                    rule(UNLOCK_SECOND, "export BW_SESSION=\"" + TOKEN + "\"")}),
       ok_reply("bw_unlock", 1, {{"expires_in_sec", 86400}}),
       {UNLOCK_FIRST, UNLOCK_SECOND}},
      {"no token in either form",
       Json::array({rule(UNLOCK_FIRST, "done"), rule(UNLOCK_SECOND, "done")}),
       err_reply("bw_unlock", 1, "invalid_output", "bw unlock returned empty token"),
       {UNLOCK_FIRST, UNLOCK_SECOND}},
      {"wrong password is not retried",
       Json::array({rule(UNLOCK_FIRST, "", 1, "Invalid master password.")}),
       err_reply("bw_unlock", 1, "failed", "bw failed: Invalid master password."),
       {UNLOCK_FIRST}},
  };
  for (const auto& c : cases) {
    TestHome home;
    home.write_scenario(c.rules);
    auto result =
        testing::run_harness({invoke("bw_unlock", 1, {{"password", "pw"}})}, home.environment());
    EXPECT_EQ(result.reply_with_id(1), c.expected_reply) << c.name;
    // The reply alone would not show a needless second attempt; the list of calls does, and it
    // also fixes their order.
    EXPECT_EQ(argv_of(home.bw_calls()), c.expected_argv) << c.name;
  }
}

TEST(BwSessionHarness, ExpiredSessionIsNotHandedToBw) {
  TestHome home;
  home.write_scenario(
      Json::array({rule(UNLOCK_FIRST, TOKEN), rule({"status"}, "{}"), rule({"sync"}, "")}));
  // The sync line lets the unlock finish before the clock moves, so the lifetime starts at zero.
  // Advancing by 86400 then lands exactly on the deadline, which already counts as expired.
  auto result = testing::run_harness(
      {invoke("bw_unlock", 1, {{"password", "pw"}}), Json{{"sync", true}},
       Json{{"clock", {{"advance", 86400}}}}, invoke("bw_status", 2), invoke("bw_sync", 3)},
      home.environment());
  // Expiry does not make the command fail: bw still runs, only without a session.
  EXPECT_TRUE(result.reply_with_id(2).contains("ok"));
  auto calls = home.bw_calls();
  // Call 0 is the unlock, 1 the status and 2 the sync.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1]["env"]["BW_SESSION"], nullptr) << "status after expiry";
  EXPECT_EQ(calls[2]["env"]["BW_SESSION"], nullptr) << "sync after expiry";
}

// These lines are compared whole, so the null payload is part of what is expected.
const Json LOGGED_OUT = {{"event", "bw-logged-out"}, {"payload", nullptr}};
const Json CLIPBOARD_CLEARED = {{"clipboard", "clear"}};
// An input line that waits for the commands before it, needed wherever the clock moves after a
// command that starts bw.
const Json SYNC = {{"sync", true}};

// The step is relative, so steps add up: 86399 and then 1 reach 86400.
Json advance(double seconds) { return Json{{"clock", {{"advance", seconds}}}}; }

TEST(BwSessionHarness, TheSessionEndsAtItsDeadlineWithoutBeingAskedFor) {
  TestHome home;
  home.write_scenario(Json::array({rule(UNLOCK_FIRST, TOKEN), rule({"sync"}, "")}));
  // Commands that start bw answer later, from the bw lane: each is waited
  // for before the clock moves.
  auto result = testing::run_harness({invoke("bw_unlock", 1, {{"password", "pw"}}), SYNC,
                                      advance(86399), invoke("bw_sync", 2), SYNC, advance(1)},
                                     home.environment());
  // The sync runs at second 86399, one before the deadline, and the last step reaches it. No
  // command follows that step, so only a timer can end the session.
  const int sync_reply = result.index_of(ok_reply("bw_sync", 2, nullptr));
  const int ended = result.index_of(LOGGED_OUT);
  // index_of() gives -1 for a missing line, so the event's presence is settled before positions
  // are compared.
  ASSERT_GE(ended, 0) << "nothing ended the session at its deadline";
  EXPECT_LT(sync_reply, ended) << "the session ended a second early";
  // The clipboard is cleared after the sync's reply, so it belongs to the end of the session and
  // not to the unlock.
  EXPECT_GT(result.index_of(CLIPBOARD_CLEARED), sync_reply);
  // Call 0 is the unlock and call 1 the sync, which still gets the token in the last second.
  EXPECT_EQ(home.bw_calls().at(1)["env"]["BW_SESSION"], TOKEN);
}

TEST(BwSessionHarness, ANewSessionIsNotEndedByTheTimerOfTheOneItReplaced) {
  TestHome home;
  home.write_scenario(Json::array({rule(UNLOCK_FIRST, TOKEN), rule({"sync"}, "")}));
  // The first unlock at 0 would end at 86400. The second, at 43200, moves the end to 129600. The
  // sync with id 3 runs at 86400, where the first timer was due, and the one with id 4 at 129600.
  auto result =
      testing::run_harness({invoke("bw_unlock", 1, {{"password", "pw"}}), SYNC, advance(43200),
                            invoke("bw_unlock", 2, {{"password", "pw"}}), SYNC, advance(43200),
                            invoke("bw_sync", 3), SYNC, advance(43200), invoke("bw_sync", 4)},
                           home.environment());
  const int ended = result.index_of(LOGGED_OUT);
  ASSERT_GE(ended, 0);
  EXPECT_LT(result.index_of(ok_reply("bw_sync", 3, nullptr)), ended);
  // A timer left over from the first session would show up here as a second event.
  EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), LOGGED_OUT), 1);
  auto calls = home.bw_calls();
  // Two unlocks come first, so the syncs are calls 2 and 3.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2]["env"]["BW_SESSION"], TOKEN) << "sync within the second session";
  EXPECT_EQ(calls[3]["env"]["BW_SESSION"], nullptr) << "sync after it ended";
}

TEST(BwSessionHarness, SignOutAndQuitClearTheCopiedSecret) {
  TestHome home;
  home.write_scenario(
      Json::array({rule(UNLOCK_FIRST, TOKEN), rule({"logout"}, "You have logged out.")}));
  auto result = testing::run_harness(
      {invoke("bw_unlock", 1, {{"password", "pw"}}), invoke("bw_logout", 2)}, home.environment());
  // The copied secret has to be gone before the page hears that the sign-out is done.
  EXPECT_LT(result.index_of(CLIPBOARD_CLEARED), result.index_of(ok_reply("bw_logout", 2, nullptr)));
  // Needed beside the comparison above, which a missing line, with index -1, would also satisfy.
  EXPECT_GE(result.index_of(CLIPBOARD_CLEARED), 0);

  // This run never unlocks, so quitting has to clear the clipboard even without a session of its
  // own.
  auto quit = testing::run_harness({Json{{"tray", "quit"}}}, home.environment());
  const int cleared = quit.index_of(CLIPBOARD_CLEARED);
  ASSERT_GE(cleared, 0);
  // Clearing must come before the exit line, since nothing can be relied on to run after it.
  EXPECT_LT(cleared, quit.index_of(Json{{"exit", 0}}));
}

TEST(BwLoginApiKeyHarness, MapsRegionsAndPassesCredentialsOnlyInTheEnvironment) {
  struct Case {
    const char* region;
    const char* server;
  };
  // Region names are trimmed and compared without regard to case, and both "usa" and "us" mean the
  // American server.
  for (const Case c :
       {Case{" USA ", "https://vault.bitwarden.com"}, Case{"us", "https://vault.bitwarden.com"},
        Case{"Eu", "https://vault.bitwarden.eu"}}) {
    TestHome home;
    // bw has to be pointed at the server before the login, because the login goes to whichever
    // server is configured at that moment.
    home.write_scenario(
        Json::array({rule({"config", "server", c.server}, "Saved setting `config`."),
                     rule({"login", "--apikey"}, "You are logged in!")}));
    auto result = testing::run_harness(
        {invoke("bw_login_apikey", 1,
                {{"region", c.region}, {"clientId", "user.id"}, {"clientSecret", "s3cret"}})},
        home.environment());
    EXPECT_EQ(result.reply_with_id(1), ok_reply("bw_login_apikey", 1, nullptr)) << c.region;
    auto calls = home.bw_calls();
    ASSERT_EQ(calls.size(), 2u) << c.region;
    // The server choice has no use for the credentials, so it must not receive them; only the
    // login below does.
    EXPECT_EQ(calls[0]["env"]["BW_CLIENTID"], nullptr);
    EXPECT_EQ(calls[1]["env"]["BW_CLIENTID"], "user.id");
    EXPECT_EQ(calls[1]["env"]["BW_CLIENTSECRET"], "s3cret");
  }
}

TEST(BwLoginApiKeyHarness, RefusesUnknownRegionsAndStopsAfterAFailedServerChoice) {
  TestHome home;
  // The only rule is the failing server choice. A login that followed it would go to whatever
  // server bw had before.
  home.write_scenario(Json::array({rule({"config", "server", "https://vault.bitwarden.eu"}, "", 1,
                                        "Logout required before server config update.")}));
  auto result = testing::run_harness(
      {invoke("bw_login_apikey", 1, {{"region", "de"}, {"clientId", "a"}, {"clientSecret", "b"}}),
       invoke("bw_login_apikey", 2, {{"region", "eu"}, {"clientId", "a"}, {"clientSecret", "b"}})},
      home.environment());
  // An unknown region is refused before bw starts, which is why the count below is 1 for two
  // commands.
  EXPECT_EQ(result.reply_with_id(1), err_reply("bw_login_apikey", 1, "invalid_input",
                                               "Unsupported region. Choose USA or EU."));
  // The message bw wrote to stderr is passed on to the page after "bw failed: ".
  EXPECT_EQ(result.reply_with_id(2),
            err_reply("bw_login_apikey", 2, "failed",
                      "bw failed: Logout required before server config update."));
  EXPECT_EQ(home.bw_calls().size(), 1u) << "only the failed server choice ran";
}

TEST(BwLoginApiKeyHarness, SelfHostedServerIsCheckedThenConfigured) {
  struct Case {
    const char* region;
    Json server_url;
    const char* configured;  // the address bw gets; nullptr: refused
    const char* refusal;     // part of the refusal's message
  };
  const Case cases[] = {
      {"self-hosted", " https://vault.example.com/ ", "https://vault.example.com", nullptr},
      {" Self-Hosted ", "https://Vault.Example.COM:8443/bw/", "https://vault.example.com:8443/bw",
       nullptr},
      {"self-hosted", "https://vault.example.com:443", "https://vault.example.com", nullptr},
      {"self-hosted", "https://[::1]:9443", "https://[::1]:9443", nullptr},
      {"self-hosted", nullptr, nullptr, "Enter the Server URL"},
      {"self-hosted", " \t", nullptr, "Enter the Server URL"},
      {"self-hosted", "vault.example.com", nullptr, "not a valid address"},
      {"self-hosted", "https://", nullptr, "not a valid address"},
      {"self-hosted", "http://vault.example.com", nullptr, "must start with https://"},
      {"self-hosted", "ftp://vault.example.com", nullptr, "must start with https://"},
      {"self-hosted", "https://me:pw@vault.example.com", nullptr, "user name or password"},
      {"self-hosted", "https://me@vault.example.com", nullptr, "user name or password"},
      {"self-hosted", "https://vault.example.com/#top", nullptr, "fragment"},
      {"self-hosted", "https://vault.example.com/?org=1", nullptr, "query"},
      {"us", "https://vault.example.com", "https://vault.bitwarden.com", nullptr},
  };
  for (const auto& c : cases) {
    TestHome home;
    // A case to be refused keeps the empty rule list that TestHome wrote, since bw should not be
    // asked at all.
    if (c.configured) {
      home.write_scenario(
          Json::array({rule({"config", "server", c.configured}, "Saved setting `config`."),
                       rule({"login", "--apikey"}, "You are logged in!")}));
    }
    Json args = {{"region", c.region}, {"clientId", "user.id"}, {"clientSecret", "s3cret"}};
    // For a null address the member is left out of the arguments, not sent as null.
    if (!c.server_url.is_null()) args["serverUrl"] = c.server_url;
    // The wait makes the snapshot show the state after the login has finished.
    auto result = testing::run_harness({invoke("bw_login_apikey", 1, args), Json{{"sync", true}},
                                        invoke("settings_get_snapshot", 2)},
                                       home.environment());
    const std::string name = c.server_url.is_null() ? "(none)" : c.server_url.get<std::string>();
    const Json reply = result.reply_with_id(1);
    if (c.configured) {
      EXPECT_EQ(reply, ok_reply("bw_login_apikey", 1, nullptr)) << name;
      EXPECT_EQ(home.bw_calls().size(), 2u) << name;
      // The settings must show the address that bw was given, not the text that was typed.
      EXPECT_EQ(result.reply_with_id(2)["ok"]["serverUrl"], c.configured) << name;
    } else {
      EXPECT_EQ(reply["err"]["kind"], "invalid_input") << name << ": " << reply;
      // Only a telling part of the message is compared, so its wording may change around that
      // part.
      EXPECT_NE(reply["err"]["message"].get<std::string>().find(c.refusal), std::string::npos)
          << name << ": " << reply;
      EXPECT_TRUE(home.bw_calls().empty()) << name << ": no child before the refusal";
      EXPECT_EQ(result.reply_with_id(2)["ok"]["signedIn"], false) << name;
    }
  }
}

TEST(BwLoginHarness, PassesThePasswordInTheEnvironmentAndTheOptionalPairsOnlyWhenGiven) {
  // The spaces and the dash would show up if the password were split or taken for an option on its
  // way to bw.
  const std::string password = "correct horse -battery";
  // Everything after "--" is an operand to bw, so an email that begins with a dash cannot turn
  // into an option.
  const Json plain = {"login", "--passwordenv", "BW_PASSWORD", "--raw", "--", "me@x.y"};
  // Each value is joined to its option by '=', which keeps it one argument even when the value
  // itself looks like an option.
  const Json with_pairs = {"login",      "--passwordenv", "BW_PASSWORD", "--raw",
                           "--method=0", "--code=123456", "--",          "me@x.y"};
  const Json second_form = {"--raw", "login", "--passwordenv", "BW_PASSWORD", "--", "me@x.y"};
  // What the user typed is never an option of bw, however it begins.
  const Json option_like = {"login",           "--passwordenv", "BW_PASSWORD", "--raw",
                            "--method=--help", "--code=--raw",  "--",          "--apikey"};
  TestHome home;
  // Adds the expected password to the rule, so that the scenario covers the environment as well as
  // the arguments.
  const auto answers = [&](Json args, std::string out) {
    Json r = rule(std::move(args), std::move(out));
    r["env"] = {{"BW_PASSWORD", password}};
    return r;
  };
  // The first form prints no token, so the second one runs.
  home.write_scenario(Json::array({answers(with_pairs, TOKEN), answers(plain, ""),
                                   answers(second_form, TOKEN), answers(option_like, TOKEN)}));
  auto result = testing::run_harness(
      {invoke(
           "bw_login", 1,
           {{"email", "me@x.y"}, {"password", password}, {"method", nullptr}, {"code", nullptr}}),
       invoke("bw_login", 2,
              {{"email", "me@x.y"}, {"password", password}, {"method", "0"}, {"code", "123456"}}),
       invoke("bw_login", 3,
              {{"email", "--apikey"},
               {"password", password},
               {"method", "--help"},
               {"code", "--raw"}})},
      home.environment());
  // Id 1 succeeds only through the second form, since the first prints nothing for it.
  EXPECT_EQ(result.reply_with_id(1), ok_reply("bw_login", 1, {{"expires_in_sec", 86400}}));
  EXPECT_EQ(result.reply_with_id(2), ok_reply("bw_login", 2, {{"expires_in_sec", 86400}}));
  EXPECT_EQ(result.reply_with_id(3), ok_reply("bw_login", 3, {{"expires_in_sec", 86400}}));
  const auto calls = home.bw_calls();
  // Three logins make four calls, because the first one needs both forms. Its null method and code
  // must leave no trace in the arguments.
  EXPECT_EQ(argv_of(calls), (std::vector<Json>{plain, second_form, with_pairs, option_like}));
  for (const auto& call : calls) {
    EXPECT_EQ(call["env"]["BW_PASSWORD"], password);
    // Looking for one word of the password also catches it when it is split or embedded in a
    // longer argument.
    for (const auto& arg : call["argv"]) {
      EXPECT_EQ(arg.get<std::string>().find("horse"), std::string::npos) << call["argv"];
    }
  }
}

TEST(BwLogoutHarness, ClearsTheSessionEvenWhenBwIsMissing) {
  TestHome home;
  home.write_scenario(Json::array({rule(UNLOCK_FIRST, TOKEN), rule({"sync"}, "")}));
  auto env = home.environment();
  // The first run unlocks and then loses bw before signing out.
  auto result = testing::run_harness(
      {invoke("bw_unlock", 1, {{"password", "pw"}}), invoke("bw_logout", 2)}, [&] {
        auto e = env;
        e["VANTLE_BW_PATH"] = (home.root() / "no-such-bw").string();
        return e;
      }());
  EXPECT_EQ(result.reply_with_id(2),
            err_reply("bw_logout", 2, "missing",
                      "Bitwarden CLI (bw) not found in PATH: VANTLE_BW_PATH names " +
                          (home.root() / "no-such-bw").string() +
                          ", where there is no program. Set VANTLE_BW_PATH to the full path of "
                          "bw, or unset it to let Vantle look for bw, and start Vantle again."));
  EXPECT_FALSE(result.has_line(Json{{"event", "bw-logged-out"}, {"payload", nullptr}}));
}

TEST(BwLogoutHarness, SuccessfulSignOutEmitsAndForgetsTheToken) {
  TestHome home;
  home.write_scenario(Json::array(
      {rule(UNLOCK_FIRST, TOKEN), rule({"logout"}, "You have logged out."), rule({"sync"}, "")}));
  auto result = testing::run_harness(
      {invoke("bw_unlock", 1, {{"password", "pw"}}), invoke("bw_logout", 2), invoke("bw_sync", 3)},
      home.environment());
  // Signing out has no value to return, so a null ok is the whole answer.
  EXPECT_EQ(result.reply_with_id(2), ok_reply("bw_logout", 2, nullptr));
  EXPECT_TRUE(result.has_line(Json{{"event", "bw-logged-out"}, {"payload", nullptr}}));
  auto calls = home.bw_calls();
  // Unlock, logout and sync, in the order of the input. The sync still runs after the sign-out,
  // and its missing BW_SESSION shows that the token was dropped.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2]["env"]["BW_SESSION"], nullptr);
}

}  // namespace
}  // namespace vantle
