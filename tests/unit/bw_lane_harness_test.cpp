// The bw lane driven through the harness with a fake bw that takes its time:
// bw calls run one at a time in call order, and window work is answered
// while one runs.
#include <gtest/gtest.h>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::TestHome;

// The fake's unlock prints this value and other rules match BW_SESSION against it, so a rule can
// tell a call made with the stored session from one made without.
const std::string TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";
// The rule matches on the arguments. The password is handed over by naming an environment
// variable, so it is not among them.
const Json UNLOCK = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"};

// The id comes back on the reply, which is how a test finds the answer to this call.
Json invoke(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}

// The sleep keeps bw busy long enough for other input to arrive while the unlock still runs.
Json slow_unlock(double seconds) {
  return Json{{"args", UNLOCK}, {"stdout", TOKEN}, {"sleep", seconds}};
}

// Position in the output stands for time, so comparing two indexes tells which reply came first. A
// missing reply fails the test here without stopping it, and the caller goes on with -1.
int reply_index(const testing::HarnessResult& result, int id) {
  for (std::size_t i = 0; i < result.lines.size(); ++i) {
    if (result.lines[i].value("id", -1) == id && result.lines[i].contains("reply")) {
      return static_cast<int>(i);
    }
  }
  ADD_FAILURE() << "no reply with id " << id;
  return -1;
}

TEST(BwLaneHarness, ASecondStatusDuringAnUnlockIsAnsweredAfterItWithItsSession) {
  TestHome home;
  // The status rule tied to the session comes before the plain one. Request 1 has no session yet
  // and reads locked; request 3 carries TOKEN and reads unlocked, but only if it runs after the
  // unlock.
  home.write_scenario(
      Json::array({slow_unlock(0.6),
                   Json{{"args", {"status"}},
                        {"env", {{"BW_SESSION", TOKEN}}},
                        {"stdout", R"({"status":"unlocked"})"}},
                   Json{{"args", {"status"}}, {"stdout", R"({"status":"locked"})"}}}));
  auto result =
      testing::run_harness({invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}),
                            invoke("bw_status", 3)},
                           home.environment());
  // Nothing in the input waits between the three requests, so the reply order shows request 3
  // being held back for the 0.6 seconds of the unlock.
  EXPECT_LT(reply_index(result, 1), reply_index(result, 2));
  EXPECT_LT(reply_index(result, 2), reply_index(result, 3));
  EXPECT_EQ(result.reply_with_id(1)["ok"]["status"], "locked");
  EXPECT_EQ(result.reply_with_id(3)["ok"]["status"], "unlocked")
      << "the second status ran after the unlock had stored its session";
  ASSERT_EQ(home.bw_calls().size(), 3u);
}

TEST(BwLaneHarness, WindowsSearchAndHotkeyAnswerWhileBwRuns) {
  TestHome home;
  home.accept_terms();
  // Only the unlock has a rule here, since the other input is expected to be answered without bw.
  home.write_scenario(Json::array({slow_unlock(1.5)}));
  auto result = testing::run_harness(
      {invoke("bw_unlock", 1, {{"password", "pw"}}), Json{{"hotkey", "press"}},
       Json{{"hotkey", "release"}}, invoke("vault_search", 2, {{"query", "git"}}),
       invoke("app_get_flags", 3)},
      home.environment());
  const int unlocked = reply_index(result, 1);
  EXPECT_EQ(result.reply_with_id(1)["ok"]["expires_in_sec"], 86400);
  EXPECT_LT(result.index_of(Json{{"event", "overlay-hidden"}, {"payload", nullptr}}), unlocked);
  EXPECT_LT(reply_index(result, 2), unlocked);
  EXPECT_LT(reply_index(result, 3), unlocked);
}

}  // namespace
}  // namespace vantle

namespace vantle {
namespace {

// Must differ from TOKEN, because the rules below tell the two accounts apart by session.
const std::string OTHER_TOKEN = "Zm9yIGFub3RoZXIgYWNjb3VudCBvbmx5ISEhISEhISE=";
// Made of the email, the server URL and the item's own id, so it has to agree with status_of and
// with login1 in the listing below.
const std::string FIRST_ITEM = "bitwarden::first@x.y::https://vault.example::login1";

Json status_of(const std::string& email) {
  return Json{{"status", "unlocked"}, {"userEmail", email}, {"serverUrl", "https://vault.example"}}
      .dump();
}

// A first account whose listing takes its time, then a second account.
Json two_accounts() {
  // The first unlock rule is used up after one call, so a second unlock falls through to
  // OTHER_TOKEN. The listing has a rule for the first session only.
  return Json::array(
      {Json{{"args", UNLOCK}, {"stdout", TOKEN}, {"times", 1}},
       Json{{"args", UNLOCK}, {"stdout", OTHER_TOKEN}},
       Json{{"args", {"status"}},
            {"env", {{"BW_SESSION", TOKEN}}},
            {"stdout", status_of("first@x.y")}},
       Json{{"args", {"status"}}, {"stdout", status_of("second@x.y")}},
       Json{{"args", {"sync"}}, {"stdout", "Syncing complete."}},
       Json{{"args", {"list", "items"}},
            {"env", {{"BW_SESSION", TOKEN}}},
            {"sleep", 1},
            {"stdout",
             R"([{"id":"login1","name":"GitHub","type":1,"login":{"password":"first-pw"}}])"}},
       Json{{"args", {"logout"}}, {"stdout", "You have logged out."}}});
}

TEST(SessionRaceHarness, ASessionEndedDuringALoadLeavesNothingOfItBehind) {
  struct Case {
    const char* name;
    std::vector<Json> session_end;  // sent while `list items` runs
  };
  const Json locked = {{"kind", "unauthenticated"},
                       {"message", "Vault is locked or session expired"}};
  const Case cases[] = {
      // Noticed by the search, on the main thread, while the load runs.
      {"expiry",
       {Json{{"clock", {{"advance", 86400}}}}, invoke("vault_search", 3, {{"query", "git"}})}},
      // Taken at once; bw logout then waits its turn on the bw lane.
      {"sign-out", {invoke("bw_logout", 3)}},
  };
  for (const auto& c : cases) {
    TestHome home;
    home.write_scenario(two_accounts());
    // The await holds back the rest of the input until the bw log has four lines, when the
    // one-second listing is under way. Ending the session sooner would miss the race.
    std::vector<Json> input{invoke("bw_unlock", 1, {{"password", "pw"}}),
                            invoke("vault_refresh", 2),
                            Json{{"await", {{"file", home.bw_log_path()}, {"lines", 4}}}}};
    input.insert(input.end(), c.session_end.begin(), c.session_end.end());
    // Search 4 runs with no session. Unlock 5 signs in the second account, and requests 6 and 7
    // then look for leftovers of the first.
    for (const Json& line : {Json{{"sync", true}}, invoke("vault_search", 4, {{"query", "git"}}),
                             invoke("bw_unlock", 5, {{"password", "pw2"}}), Json{{"sync", true}},
                             invoke("vault_search", 6, {{"query", "git"}}),
                             invoke("vault_copy_password", 7, {{"itemId", FIRST_ITEM}})}) {
      input.push_back(line);
    }
    auto result = testing::run_harness(input, home.environment());
    EXPECT_EQ(result.reply_with_id(2)["err"], locked) << c.name << ": the load was dropped";
    EXPECT_EQ(result.reply_with_id(4)["err"], locked) << c.name << ": no session, no search";
    EXPECT_EQ(result.reply_with_id(5)["ok"]["expires_in_sec"], 86400) << c.name;
    // The query "git" would find the first account's GitHub item if the late listing had been
    // stored.
    EXPECT_EQ(result.reply_with_id(6)["ok"], Json::array())
        << c.name << ": the second account sees none of the first one's items";
    EXPECT_EQ(result.reply_with_id(7)["err"]["kind"], "missing_field") << c.name;
  }
}

TEST(SessionRaceHarness, ManyShowsWithASlowBwRunOneStatusCheck) {
  TestHome home;
  home.accept_terms();
  home.write_scenario(Json::array(
      {Json{{"args", UNLOCK}, {"stdout", TOKEN}},
       Json{{"args", {"status"}}, {"sleep", 0.5}, {"stdout", R"({"status":"unlocked"})"}}}));
  std::vector<Json> input{invoke("bw_unlock", 1, {{"password", "pw"}}), Json{{"sync", true}}};
  // Ids 10 to 29. The status call sleeps half a second, so the shows pile up while the first check
  // is still running.
  for (int show = 0; show < 20; ++show) input.push_back(invoke("show_main", 10 + show));
  input.push_back(Json{{"sync", true}});
  // Past the quiet time the next show checks again.
  input.push_back(Json{{"clock", {{"advance", 6}}}});
  input.push_back(invoke("show_main", 40));
  auto result = testing::run_harness(input, home.environment());
  int status_checks = 0;
  // Json{"status"} is a one-element array, so the whole argument list is compared, and each match
  // adds one.
  for (const auto& call : home.bw_calls()) status_checks += call["argv"] == Json{"status"};
  EXPECT_EQ(status_checks, 2) << "one for the twenty shows, one after the quiet time";
}

}  // namespace
}  // namespace vantle
