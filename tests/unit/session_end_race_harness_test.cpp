// A session that ends while bw is still unlocking or signing in, driven
// through the harness with a slow fake bw: the token that bw brings after
// the end is never stored, the call answers "unauthenticated", and nothing
// of the vault is loaded or copied with it.
#include <gtest/gtest.h>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::FAKE_TOKEN;
using testing::invoke_line;
using testing::TestHome;
using testing::UNLOCK_ARGS;

const std::string FIRST_TOKEN = "Rmlyc3RTZXNzaW9uS2V5T2ZUaGVTYW1lVXNlcjEyMzQ=";
const Json LOGIN_ARGS = {"login", "--passwordenv", "BW_PASSWORD", "--raw", "--", "me@x.y"};
const Json NO_SESSION = {{"kind", "unauthenticated"},
                         {"message", "Vault is locked or session expired"}};
const Json SYNC = {{"sync", true}};
const Json ITEMS =
    R"([{"id":"login1","name":"GitHub","type":1,"login":{"password":"gh-pw"}}])"_json;

// Holds the driver until the fake bw has logged `calls` calls: the slow one
// is then running.
Json await_calls(const TestHome& home, int calls) {
  return Json{{"await", {{"file", home.bw_log_path().string()}, {"lines", calls}}}};
}

std::vector<Json> session_of(const std::vector<Json>& calls) {
  std::vector<Json> sessions;
  for (const auto& call : calls) sessions.push_back(call["env"]["BW_SESSION"]);
  return sessions;
}

TEST(SessionEndRaceHarness, ATokenArrivingAfterTheEndIsDroppedAndTheCallRefused) {
  struct Case {
    const char* name;
    bool first_session;     // a session (of the default day) is held before the slow call
    Json slow_call;         // the page's call, answered after 1.5 s
    std::vector<Json> end;  // sent while it runs
  };
  const Json unlock = invoke_line("bw_unlock", 1, {{"password", "pw"}});
  const Json login = invoke_line("bw_login", 1, {{"email", "me@x.y"}, {"password", "pw"}});
  const Json lock = {{"screen", "lock"}};
  const Case cases[] = {
      {"screen lock during an unlock", false, unlock, {lock}},
      {"screen lock during a sign-in", false, login, {lock}},
      {"the held session expires during an unlock",
       true,
       unlock,
       {Json{{"clock", {{"advance", 86400}}}}, invoke_line("vault_search", 9, {{"query", "x"}})}},
      {"sign-out during an unlock", false, unlock, {invoke_line("bw_logout", 9)}},
  };
  for (const auto& c : cases) {
    TestHome home;
    home.write_scenario(Json::array({
        Json{{"args", UNLOCK_ARGS}, {"stdout", FIRST_TOKEN}, {"times", c.first_session ? 1 : 0}},
        Json{{"args", UNLOCK_ARGS}, {"stdout", FAKE_TOKEN}, {"sleep", 1.5}},
        Json{{"args", LOGIN_ARGS}, {"stdout", FAKE_TOKEN}, {"sleep", 1.5}},
        Json{{"args", {"logout"}}, {"stdout", "You have logged out."}},
        Json{{"args", {"status"}}, {"stdout", R"({"status":"unlocked"})"}},
        Json{{"args", {"sync"}}, {"stdout", ""}},
        Json{{"args", {"list", "items"}}, {"stdout", ITEMS.dump()}},
    }));
    std::vector<Json> input{
        invoke_line("settings_set_lock_on_screen_lock", 2, {{"enabled", true}})};
    // The bw log's lines before the slow call's: the first unlock. (Were
    // the resident serve's start logged before it, the end would come
    // before the slow call runs but still after it was taken: it counts.)
    int logged = 0;
    if (c.first_session) {
      input.push_back(invoke_line("bw_unlock", 4, {{"password", "pw"}}));
      input.push_back(SYNC);
      logged = 1;
    }
    input.push_back(c.slow_call);
    input.push_back(await_calls(home, logged + 1));
    input.insert(input.end(), c.end.begin(), c.end.end());
    for (const Json& line : {SYNC, invoke_line("vault_refresh", 5), SYNC, invoke_line("bw_sync", 6),
                             SYNC, invoke_line("vault_copy_password", 7, {{"itemId", "login1"}})}) {
      input.push_back(line);
    }
    auto result = testing::run_harness(input, home.environment());
    EXPECT_EQ(result.reply_with_id(1)["err"], NO_SESSION) << c.name;
    EXPECT_EQ(result.reply_with_id(5)["err"], NO_SESSION) << c.name << ": nothing was loaded";
    EXPECT_EQ(result.reply_with_id(7)["err"], NO_SESSION) << c.name << ": nothing was copied";
    const auto calls = home.bw_calls();
    ASSERT_FALSE(calls.empty()) << c.name;
    EXPECT_EQ(calls.back()["argv"], Json({"sync"})) << c.name;
    for (const Json& session : session_of(calls)) {
      EXPECT_NE(session, FAKE_TOKEN) << c.name << ": the dropped token reached bw";
    }
  }
}

// Unlocked by the resident serve: the serve that holds the dropped key
// unlocked is locked and stopped, and nothing after asks it.
TEST(SessionEndRaceHarness, AServeUnlockedForADroppedTokenIsLockedAndStopped) {
  const std::string serve_token = "c2VydmUncyBvd24gc2Vzc2lvbiBrZXkgZm9yIHRlc3RzIQ==";
  const Json served_unlock = {
      {"sleep", 1.5},
      {"body", {{"success", true}, {"data", {{"object", "message"}, {"raw", serve_token}}}}}};
  const Json served_lock = {{"body", {{"success", true}, {"data", {{"object", "message"}}}}}};
  TestHome home;
  home.write_scenario(Json::array({
      Json{{"args", {"serve", "--hostname", "fd+connected://3", "--port", "8087"}},
           {"serve", {{"POST /unlock", served_unlock}, {"POST /lock", served_lock}}}},
      Json{{"args", {"status"}}, {"stdout", R"({"status":"locked","userEmail":"me@x.y"})"}},
      Json{{"args", {"sync"}}, {"stdout", ""}},
  }));
  // The bw log: the status, serve's start, then its unlock request.
  auto result = testing::run_harness(
      {invoke_line("settings_set_lock_on_screen_lock", 2, {{"enabled", true}}),
       invoke_line("bw_status", 3), invoke_line("bw_unlock", 1, {{"password", "pw"}}),
       await_calls(home, 3), Json{{"screen", "lock"}}, SYNC, invoke_line("bw_sync", 6), SYNC},
      home.environment());
  EXPECT_EQ(result.reply_with_id(3)["ok"]["status"], "locked");
  EXPECT_EQ(result.reply_with_id(1)["err"], NO_SESSION);
  std::vector<std::string> requests;
  for (const Json& entry : home.serve_log()) {
    if (entry.contains("serve_request")) requests.push_back(entry["serve_request"]);
  }
  EXPECT_EQ(requests, (std::vector<std::string>{"POST /unlock", "POST /lock"}));
  ASSERT_FALSE(home.serve_log().empty());
  EXPECT_TRUE(home.serve_log().back().contains("serve_exit")) << home.serve_log().back();
  const auto calls = home.bw_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back()["argv"], Json({"sync"}));
  EXPECT_EQ(calls.back()["env"]["BW_SESSION"], nullptr);
}

TEST(SessionEndRaceHarness, AnEndBeforeTheCallWasTakenDoesNotRefuseIt) {
  TestHome home;
  home.write_scenario(Json::array({
      Json{{"args", UNLOCK_ARGS}, {"stdout", FAKE_TOKEN}, {"sleep", 0.5}},
      Json{{"args", {"sync"}}, {"stdout", ""}},
  }));
  auto result = testing::run_harness(
      {invoke_line("settings_set_lock_on_screen_lock", 2, {{"enabled", true}}),
       Json{{"screen", "lock"}}, invoke_line("bw_unlock", 1, {{"password", "pw"}}), SYNC,
       invoke_line("bw_sync", 6)},
      home.environment());
  EXPECT_EQ(result.reply_with_id(1)["ok"]["expires_in_sec"], 86400);
  const auto calls = home.bw_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.back()["env"]["BW_SESSION"], FAKE_TOKEN);
}

TEST(SessionEndRaceHarness, NoLoadRunsWithoutASession) {
  TestHome home;
  home.write_scenario(Json::array({Json{{"args", "*"}, {"stdout", R"({"status":"unlocked"})"}}}));
  auto result = testing::run_harness(
      {invoke_line("vault_refresh", 1), invoke_line("vault_load_local", 2), SYNC},
      home.environment());
  EXPECT_EQ(result.reply_with_id(1)["err"], NO_SESSION);
  EXPECT_EQ(result.reply_with_id(2)["err"], NO_SESSION);
  EXPECT_TRUE(home.bw_calls().empty()) << home.bw_calls().front();
}

}  // namespace
}  // namespace vantle

namespace vantle {
namespace {

const Json PAGE_COPY = {{"page", "main"}, {"op", "copy"}};
const Json WRITTEN = {{"clipboard", "write"}};
const Json REFUSED = {{"clipboard", "refused"}};
const std::string ITEM_KEY = "bitwarden::me@x.y::https://vault.example::login1";

// The password read by the page lands on the clipboard only while the
// session it was read in lives: a copy in flight at a session end does not
// land after it.
TEST(SessionEndRaceHarness, ACopyReadBeforeTheEndDoesNotLandAfterIt) {
  struct Case {
    const char* name;
    std::vector<Json> between;  // after the copy command, before the write
    bool lands;
  };
  const Json lock = {{"screen", "lock"}};
  const Case cases[] = {
      {"nothing happens", {}, true},
      {"the screen locks", {lock}, false},
      {"the session expires", {Json{{"clock", {{"advance", 86400}}}}}, false},
      {"the user signs out", {invoke_line("bw_logout", 9)}, false},
      {"a new session, not yet read",
       {lock, invoke_line("bw_unlock", 10, {{"password", "pw"}}), SYNC},
       false},
      {"a new session, read again",
       {lock, invoke_line("bw_unlock", 10, {{"password", "pw"}}), SYNC,
        invoke_line("vault_search", 11, {{"query", "git"}})},
       true},
  };
  for (const auto& c : cases) {
    TestHome home;
    home.write_scenario(Json::array({
        Json{{"args", UNLOCK_ARGS}, {"stdout", FAKE_TOKEN}},
        Json{{"args", {"status"}},
             {"stdout",
              R"({"status":"unlocked","userEmail":"me@x.y","serverUrl":"https://vault.example"})"}},
        Json{{"args", {"sync"}}, {"stdout", ""}},
        Json{{"args", {"list", "items"}}, {"stdout", ITEMS.dump()}},
        Json{{"args", {"logout"}}, {"stdout", "You have logged out."}},
    }));
    std::vector<Json> input{invoke_line("settings_set_lock_on_screen_lock", 2, {{"enabled", true}}),
                            invoke_line("bw_unlock", 1, {{"password", "pw"}}),
                            invoke_line("vault_refresh", 3), SYNC,
                            invoke_line("vault_copy_password", 5, {{"itemId", ITEM_KEY}})};
    input.insert(input.end(), c.between.begin(), c.between.end());
    input.push_back(PAGE_COPY);
    auto result = testing::run_harness(input, home.environment());
    EXPECT_EQ(result.reply_with_id(5)["ok"], "gh-pw") << c.name;
    EXPECT_EQ(result.has_line(WRITTEN), c.lands) << c.name;
    EXPECT_EQ(result.has_line(REFUSED), !c.lands) << c.name;
  }
}

}  // namespace
}  // namespace vantle
