// The resident `bw serve` behind the vault client, driven through the
// harness with the fake bw acting as serve on the inherited socket: what
// serve answers, what falls back to a child per call, and that no serve
// outlives its session.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::TestHome;

// The fake acts as serve only when started with these arguments; the host names the inherited
// socket as descriptor 3.
const Json SERVE_ARGS = {"serve", "--hostname", "fd+connected://3", "--port", "8087"};
// How a child unlocks when serve cannot. Seeing these arguments in the call log means the fallback
// was taken.
const Json UNLOCK_ARGS = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"};
// The two tokens differ on purpose: the BW_SESSION of a later call shows whether a child or serve
// did the unlocking.
const std::string CHILD_TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";
const std::string SERVE_TOKEN = "c2VydmUncyBvd24gc2Vzc2lvbiBrZXkgZm9yIHRlc3RzIQ==";
// Two items, which is where the item_count of 2 in the tests comes from.
const Json ITEMS = Json::array(
    {{{"id", "1"}, {"name", "Bank"}, {"type", 1}, {"login", {{"password", "bank-pw"}}}},
     {{"id", "2"}, {"name", "Mail"}, {"type", 1}, {"login", {{"password", "mail-pw"}}}}});

Json invoke(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}

// The same status object serves both paths: nested in serve's answer, or dumped to text as a
// child's stdout.
Json status_text(const std::string& status) {
  return Json{{"status", status}, {"userEmail", "me@x.y"}, {"serverUrl", nullptr}};
}

// What serve answers with success, as {"body": ...} of the fake.
Json served(Json data) { return Json{{"body", {{"success", true}, {"data", std::move(data)}}}}; }

// Serve wraps the status twice, under "data" and then "template", while a child prints it bare.
Json serve_status(const std::string& status) {
  return served({{"object", "template"}, {"template", status_text(status)}});
}

// A serve that unlocks, lists, syncs, locks and reports itself unlocked.
Json working_serve() {
  return Json{{"POST /unlock", served({{"object", "message"}, {"raw", SERVE_TOKEN}})},
              {"GET /list/object/items", served({{"object", "list"}, {"data", ITEMS}})},
              {"GET /status", serve_status("unlocked")},
              {"POST /sync", served({{"object", "message"}, {"title", "Syncing complete."}})},
              {"POST /lock", served({{"object", "message"}})}};
}

// Status says locked; every other call a child gets succeeds.
Json per_call_rules() {
  // Order matters. The null BW_SESSION rule takes status calls made without a session, and the
  // next rule takes those that carry one. The "*" rule has to stay last, as it fits any arguments
  // and would hide the rules after it.
  return Json::array({Json{{"args", {"status"}},
                           {"env", {{"BW_SESSION", nullptr}}},
                           {"stdout", status_text("locked").dump()}},
                      Json{{"args", {"status"}}, {"stdout", status_text("unlocked").dump()}},
                      Json{{"args", UNLOCK_ARGS}, {"stdout", CHILD_TOKEN}},
                      Json{{"args", {"list", "items"}}, {"stdout", ITEMS.dump()}},
                      Json{{"args", {"sync"}}, {"stdout", "Syncing complete."}},
                      Json{{"args", {"logout"}}, {"stdout", "You have logged out."}},
                      Json{{"args", "*"}, {"stdout", "You are logged in!"}}});
}

// The per-call rules stay in place behind the serve rule, so a call that serve fails to answer
// still finds a child that can. A test changes the routes alone to choose which call that is.
Json scenario_with_serve(const Json& routes) {
  Json rules = Json::array({Json{{"args", SERVE_ARGS}, {"serve", routes}}});
  for (const Json& rule : per_call_rules()) rules.push_back(rule);
  return rules;
}

// Keeps the call order, so one comparison checks which children ran, how many and in what
// sequence.
std::vector<Json> argv_of(const std::vector<Json>& calls) {
  std::vector<Json> argv;
  for (const Json& call : calls) argv.push_back(call["argv"]);
  return argv;
}

// The serve log's requests, as "METHOD /path".
std::vector<std::string> requests(const std::vector<Json>& serve_log) {
  std::vector<std::string> seen;
  for (const Json& entry : serve_log) {
    // The log also holds starts and exits, which carry no request and are skipped.
    if (entry.contains("serve_request")) seen.push_back(entry["serve_request"]);
  }
  return seen;
}

// An entry with "argv" marks a launch. The whole entry is returned because tests also read the
// environment serve was started with.
std::vector<Json> starts(const std::vector<Json>& serve_log) {
  std::vector<Json> seen;
  for (const Json& entry : serve_log) {
    if (entry.contains("argv")) seen.push_back(entry);
  }
  return seen;
}

TEST(ResidentServeHarness, AWarmServeAnswersTheUnlockTheListingTheCheckAndTheSync) {
  TestHome home;
  home.accept_terms();
  home.write_scenario(scenario_with_serve(working_serve()));
  // The first status runs as a child and leaves a serve warming up, which the unlock then uses.
  // The password holds a non-ASCII letter, a quote and a backslash, so it arrives intact only if
  // it is escaped properly in the JSON request body.
  const auto result = testing::run_harness(
      {invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", R"(pä"ss\)"}}),
       invoke("vault_load_local", 3), invoke("bw_status", 4), invoke("vault_refresh", 5),
       Json{{"sync", true}}, Json{{"tray", "quit"}}},
      home.environment());
  EXPECT_EQ(result.reply_with_id(1)["ok"]["status"], "locked");
  EXPECT_EQ(result.reply_with_id(2)["ok"]["expires_in_sec"], 86400);
  EXPECT_EQ(result.reply_with_id(3)["ok"]["item_count"], 2);
  EXPECT_EQ(result.reply_with_id(4)["ok"]["status"], "unlocked");
  EXPECT_EQ(result.reply_with_id(4)["ok"]["user_email"], "me@x.y");
  EXPECT_EQ(result.reply_with_id(5)["ok"]["sync_warning"], nullptr);
  EXPECT_EQ(result.reply_with_id(5)["ok"]["item_count"], 2);

  // The second status adds no child, and no GET /status shows up in the serve log below either: it
  // is answered from what serve has already shown.
  EXPECT_EQ(argv_of(home.bw_calls()), std::vector<Json>{Json{"status"}})
      << "only the first status was a child";
  const auto log = home.serve_log();
  ASSERT_EQ(starts(log).size(), 1u);
  EXPECT_EQ(starts(log)[0]["env"]["BW_SESSION"], nullptr) << "no session key for a warm serve";
  EXPECT_EQ(requests(log),
            (std::vector<std::string>{"POST /unlock", "GET /list/object/items", "POST /sync",
                                      "GET /list/object/items", "POST /lock"}))
      << "each in call order, the session check from what serve showed; locked at quit";
  // The body is checked apart from the order, because requests() keeps only method and path.
  const auto unlock = std::find_if(log.begin(), log.end(), [](const Json& entry) {
    return entry.value("serve_request", "") == "POST /unlock";
  });
  ASSERT_NE(unlock, log.end());
  EXPECT_EQ((*unlock)["body"], Json({{"password", R"(pä"ss\)"}}));
  EXPECT_TRUE(log.back().contains("serve_exit")) << "stopped at quit";
}

TEST(ResidentServeHarness, AfterServeFailedACallTheSessionCheckAsksIt) {
  // A sync refused by serve may mean its account is gone: the check asks.
  struct Case {
    const char* name;
    // What serve says to GET /status once its sync has failed.
    Json status_answer;
    // What the caller must see in the end, whoever supplied it.
    std::string status;
    // All child calls of the run. A second status here means serve's own answer was set aside and
    // a child was asked.
    std::vector<Json> children;
  };
  const Case cases[] = {
      {"serve still unlocked", serve_status("unlocked"), "unlocked", {Json{"status"}}},
      {"serve signed out",
       serve_status("unauthenticated"),
       "unlocked",
       {Json{"status"}, Json{"status"}}},
  };
  for (const Case& c : cases) {
    TestHome home;
    home.accept_terms();
    Json routes = working_serve();
    // A well-formed refusal, not a broken serve: request 4 fails with it and no child tries the
    // sync again.
    routes["POST /sync"] = Json{{"body", {{"success", false}, {"message", "Syncing failed."}}}};
    routes["GET /status"] = c.status_answer;
    home.write_scenario(scenario_with_serve(routes));
    const auto result =
        testing::run_harness({invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}),
                              invoke("bw_status", 3), invoke("bw_sync", 4), invoke("bw_status", 5)},
                             home.environment());
    EXPECT_EQ(result.reply_with_id(3)["ok"]["status"], "unlocked") << c.name;
    EXPECT_TRUE(result.reply_with_id(4).contains("err")) << c.name;
    EXPECT_EQ(result.reply_with_id(5)["ok"]["status"], c.status) << c.name;
    // In the signed-out case serve reports "unauthenticated", yet the caller sees "unlocked",
    // because the child started with the session says so. Serve's word is enough only when it
    // confirms the session.
    EXPECT_EQ(argv_of(home.bw_calls()), c.children)
        << c.name << ": a serve that no longer shows the session unlocked is not believed";
    const auto asked = requests(home.serve_log());
    // Three requests are compared and later ones are left open. Request 3 leaves no GET /status
    // before the sync, while request 5 causes the one after it.
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 3),
              (std::vector<std::string>{"POST /unlock", "POST /sync", "GET /status"}))
        << c.name << ": the first check needs no request, the one after the failure does";
  }
}

TEST(ResidentServeHarness, AWrongPasswordIsServesAnswerAndServeStays) {
  TestHome home;
  Json routes = working_serve();
  // An array gives its answers in turn: the first unlock is refused and the second succeeds. The
  // working answer is copied into the array before the assignment replaces it.
  routes["POST /unlock"] =
      Json::array({Json{{"body", {{"success", false}, {"message", "Invalid master password."}}}},
                   routes["POST /unlock"]});
  home.write_scenario(scenario_with_serve(routes));
  const auto result =
      testing::run_harness({invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "wrong"}}),
                            invoke("bw_unlock", 3, {{"password", "right"}})},
                           home.environment());
  // Serve's own message reaches the caller behind the "bw failed: " prefix.
  EXPECT_EQ(result.reply_with_id(2)["err"],
            Json({{"kind", "failed"}, {"message", "bw failed: Invalid master password."}}));
  EXPECT_TRUE(result.reply_with_id(3).contains("ok"));
  // The one child is the first status. A refused password counts as an answer, so it is not tried
  // again through a child, and the same serve takes the next attempt.
  EXPECT_EQ(home.bw_calls().size(), 1u) << "no child unlocked";
  EXPECT_EQ(starts(home.serve_log()).size(), 1u);
}

TEST(ResidentServeHarness, WhatServeCannotAnswerAChildAnswersAndServeWaitsBeforeComingBack) {
  struct Case {
    const char* name;
    Json unlock_answer;  // null: no serve rule, the CLI refuses `serve`
  };
  // Each case leaves the unlock without a usable answer in its own way: no serve at all, a dropped
  // connection, bytes that are not HTTP, an error status, or a success without the key. Compare
  // the wrong password above, where success is false but no error status is set: that one is
  // final, while these fall back.
  const Case cases[] = {
      {"serve refused", nullptr},
      {"serve dies", Json{{"die", true}}},
      {"not HTTP", Json{{"raw", "garbage\r\n\r\n"}}},
      {"server error", Json{{"status", 500}, {"body", {{"success", false}}}}},
      {"forbidden", Json{{"status", 403}, {"body", {{"success", false}}}}},
      {"no session key", served({{"object", "message"}})},
  };
  for (const Case& c : cases) {
    TestHome home;
    Json routes = working_serve();
    routes["POST /unlock"] = c.unlock_answer;
    // The null case leaves out the serve rule altogether, so the route set just above goes unused.
    home.write_scenario(c.unlock_answer.is_null() ? per_call_rules() : scenario_with_serve(routes));
    const auto result =
        testing::run_harness({invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}),
                              invoke("vault_load_local", 3), invoke("bw_status", 4)},
                             home.environment());
    EXPECT_EQ(result.reply_with_id(2)["ok"]["expires_in_sec"], 86400) << c.name;
    EXPECT_EQ(result.reply_with_id(3)["ok"]["item_count"], 2) << c.name;
    EXPECT_EQ(result.reply_with_id(4)["ok"]["status"], "unlocked") << c.name;
    const auto calls = home.bw_calls();
    // After the failed unlock every later call goes to a child as well, including the listing and
    // the status that serve could have answered.
    EXPECT_EQ(argv_of(calls), (std::vector<Json>{Json{"status"}, UNLOCK_ARGS, Json{"list", "items"},
                                                 Json{"status"}}))
        << c.name;
    // The session in use is the one the child's unlock printed.
    EXPECT_EQ(calls.back()["env"]["BW_SESSION"], CHILD_TOKEN) << c.name;
    // The clock is not moved in this run, so serve stays down through requests 3 and 4. A refused
    // start is logged as a start too, which is why the count is one in that case as well.
    EXPECT_EQ(starts(home.serve_log()).size(), 1u) << c.name << ": no restart within the pause";
  }
}

TEST(ResidentServeHarness, AServeThatDiesMidSessionIsReplacedAfterThePause) {
  TestHome home;
  Json routes = working_serve();
  // The first listing kills serve; the one after it, asked of the replacement, gets the normal
  // answer.
  routes["GET /list/object/items"] =
      Json::array({Json{{"die", true}}, routes["GET /list/object/items"]});
  home.write_scenario(scenario_with_serve(routes));
  // Load 3 meets the death and falls back to a child. Moving the clock 61 seconds ends the pause,
  // so load 4 sets off a new serve but is itself answered by a child, and load 5 is the first to
  // reach the new serve.
  const auto result = testing::run_harness(
      {invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}),
       invoke("vault_load_local", 3), Json{{"sync", true}}, Json{{"clock", {{"advance", 61}}}},
       invoke("vault_load_local", 4), invoke("vault_load_local", 5)},
      home.environment());
  for (int id : {3, 4, 5}) EXPECT_EQ(result.reply_with_id(id)["ok"]["item_count"], 2) << id;
  const auto calls = home.bw_calls();
  // Asserted, not just expected, because the entry at index 1 is read next.
  ASSERT_EQ(argv_of(calls),
            (std::vector<Json>{Json{"status"}, Json{"list", "items"}, Json{"list", "items"}}))
      << "a child lists after the death and once after the pause, while serve starts again";
  EXPECT_EQ(calls[1]["env"]["BW_SESSION"], SERVE_TOKEN) << "the session goes on";
  const auto log = home.serve_log();
  const auto started = starts(log);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1]["env"]["BW_SESSION"], SERVE_TOKEN) << "started unlocked, in its environment";
  // The key must travel in the environment alone, since the arguments of a process can often be
  // read by other users of the machine.
  EXPECT_EQ(std::count(started[1]["argv"].begin(), started[1]["argv"].end(), SERVE_TOKEN), 0);
  // There is one POST /unlock for two serves: the second starts with the session key, and GET
  // /status confirms it before any listing is trusted to it.
  EXPECT_EQ(requests(log), (std::vector<std::string>{"POST /unlock", "GET /list/object/items",
                                                     "GET /status", "GET /list/object/items"}))
      << "the new serve is asked once it shows the session unlocked";
}

TEST(ResidentServeHarness, AServeDroppedWhileTheSessionGoesOnIsNotLocked) {
  // Locking would clear the key the children of the session still need.
  TestHome home;
  Json routes = working_serve();
  // Serve stays alive but answers with an error status, so it is dropped while its session is
  // still in use.
  routes["GET /list/object/items"] = Json{{"status", 500}, {"body", {{"success", false}}}};
  home.write_scenario(scenario_with_serve(routes));
  const auto result =
      testing::run_harness({invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}),
                            invoke("vault_load_local", 3)},
                           home.environment());
  EXPECT_EQ(result.reply_with_id(3)["ok"]["item_count"], 2);
  // The point is what is absent: no POST /lock follows the failed listing.
  EXPECT_EQ(requests(home.serve_log()),
            (std::vector<std::string>{"POST /unlock", "GET /list/object/items"}));
  // The child that took over the listing carries the key serve had issued, so that key must still
  // be valid.
  EXPECT_EQ(home.bw_calls().back()["env"]["BW_SESSION"], SERVE_TOKEN);
}

TEST(ResidentServeHarness, NoServeOutlivesASignOutAndANewSignInGetsItsOwn) {
  TestHome home;
  home.write_scenario(scenario_with_serve(working_serve()));
  const auto result = testing::run_harness(
      // Each step once the one before has answered, as a user takes them.
      {invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}), Json{{"sync", true}},
       invoke("bw_logout", 3), Json{{"sync", true}},
       invoke("bw_login_apikey", 4,
              {{"region", "us"}, {"clientId", "user.x"}, {"clientSecret", "secret"}}),
       Json{{"sync", true}}, invoke("bw_unlock", 5, {{"password", "pw"}}),
       invoke("vault_load_local", 6)},
      home.environment());
  for (int id : {3, 4, 5, 6}) EXPECT_TRUE(result.reply_with_id(id).contains("ok")) << id;
  const auto log = home.bw_log();
  // Distinct pids in order of first appearance, so pids[0] is the serve of the first sign-in.
  // Entries without a pid are passed over.
  std::vector<int> pids;
  for (const Json& entry : log) {
    if (entry.contains("pid") && std::find(pids.begin(), pids.end(), entry["pid"]) == pids.end()) {
      pids.push_back(entry["pid"]);
    }
  }
  ASSERT_EQ(pids.size(), 2u) << "one serve per sign-in";
  // Matches a whole entry, and gives the size of the log when there is none. A missing lock
  // therefore lands past first_end and fails the check below.
  const auto index = [&log](const Json& wanted) {
    return std::find(log.begin(), log.end(), wanted) - log.begin();
  };
  const auto first_end =
      std::find_if(log.begin(), log.end(),
                   [&pids](const Json& entry) {
                     return entry.contains("serve_exit") && entry["pid"] == pids[0];
                   }) -
      log.begin();
  const auto logout = std::find_if(log.begin(), log.end(),
                                   [](const Json& entry) {
                                     // Entries without "argv" yield null here, which does not
                                     // equal the one-element array.
                                     return entry.value("argv", Json()) == Json{"logout"};
                                   }) -
                      log.begin();
  EXPECT_LT(first_end, logout) << "the first serve is stopped before bw logout runs";
  // Starts just past the exit entry. Entries without a pid read as 0 and so do not match.
  for (auto i = static_cast<std::size_t>(first_end) + 1; i < log.size(); ++i) {
    EXPECT_NE(log[i].value("pid", 0), pids[0]) << "the first serve is asked nothing after";
  }
  const auto lock =
      index(Json{{"serve_request", "POST /lock"}, {"body", nullptr}, {"pid", pids[0]}});
  EXPECT_LT(lock, first_end) << "locked before it was stopped";
  const auto unlocks = requests(home.serve_log());
  // Counted over both serves: each sign-in was unlocked through its own.
  EXPECT_EQ(std::count(unlocks.begin(), unlocks.end(), "POST /unlock"), 2);
}

TEST(ResidentServeHarness, AWarmServeNobodyUnlocksStopsAfterAWhile) {
  TestHome home;
  home.write_scenario(scenario_with_serve(working_serve()));
  // The await makes sure serve is up before the clock moves; otherwise the idle time might be
  // counted from a different moment. The first step stops at 119 seconds, just short of two
  // minutes, and the second reaches 121, just past it.
  const auto result = testing::run_harness(
      {invoke("bw_status", 1), Json{{"sync", true}},
       // the status, serve's start and serve ready
       Json{{"await", {{"file", home.bw_log_path().string()}, {"lines", 3}}}},
       Json{{"clock", {{"advance", 119}}}}, Json{{"sync", true}}, invoke("vault_get_last_sync", 2),
       Json{{"clock", {{"advance", 2}}}}, Json{{"sync", true}}, invoke("vault_get_last_sync", 3)},
      home.environment());
  const auto log = home.serve_log();
  ASSERT_EQ(starts(log).size(), 1u);
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().contains("serve_exit")) << "stopped after two minutes unused";
  // No request at all was sent, so neither an unlock nor a lock took place.
  EXPECT_TRUE(requests(log).empty()) << "a locked serve needs no lock";
  // The app still answers once the idle serve has been stopped.
  EXPECT_TRUE(result.reply_with_id(3).contains("ok"));
}

TEST(ResidentServeHarness, AnEmptyListingRightAfterServesSyncIsTheDataFilesAsAChildReadsIt) {
  // Serve lists nothing right after its sync: a child decides, and once the
  // child confirms an empty vault, serve's own empty listings stand.
  struct Case {
    const char* name;
    // What the child finds when it is asked to settle serve's empty listing.
    Json child_listing;
    // Count reported by the refresh, which must follow the child and not serve.
    int refreshed_count;
    // Count reported by the load after that, which serve answers by itself.
    int later_count;
  };
  const Case cases[] = {{"serve lags behind its sync", ITEMS, 2, 2},
                        {"the vault is empty now", Json::array(), 0, 0}};
  for (const Case& c : cases) {
    TestHome home;
    Json routes = working_serve();
    const Json later = c.later_count == 0 ? Json::array() : ITEMS;
    // One answer per listing: load 3 gets two items, refresh 4 gets none right after its sync, and
    // load 5 gets what the case expects later.
    routes["GET /list/object/items"] =
        Json::array({served({{"object", "list"}, {"data", ITEMS}}),
                     served({{"object", "list"}, {"data", Json::array()}}),
                     served({{"object", "list"}, {"data", later}})});
    Json rules = scenario_with_serve(routes);
    // Goes in front so that it is found before the general listing rule, which would return two
    // items in both cases.
    rules.insert(rules.begin(),
                 Json{{"args", {"list", "items"}}, {"stdout", c.child_listing.dump()}});
    home.write_scenario(rules);
    const auto result = testing::run_harness(
        {invoke("bw_status", 1), invoke("bw_unlock", 2, {{"password", "pw"}}),
         invoke("vault_load_local", 3), invoke("vault_refresh", 4), invoke("vault_load_local", 5),
         Json{{"sync", true}}, Json{{"tray", "quit"}}},
        home.environment());
    EXPECT_EQ(result.reply_with_id(3)["ok"]["item_count"], 2) << c.name;
    EXPECT_EQ(result.reply_with_id(4)["ok"]["item_count"], c.refreshed_count) << c.name;
    EXPECT_EQ(result.reply_with_id(5)["ok"]["item_count"], c.later_count) << c.name;
    const auto calls = home.bw_calls();
    // Just one child listing, made for the refresh. In the second case load 5 is empty again, but
    // no child is asked, because an empty vault has already been confirmed.
    EXPECT_EQ(argv_of(calls), (std::vector<Json>{Json{"status"}, Json{"list", "items"}})) << c.name;
    EXPECT_EQ(calls.back()["env"]["BW_SESSION"], SERVE_TOKEN) << c.name;
    // The same requests in both cases: the doubtful listing does not get serve dropped, and it
    // answers load 5 before being locked at quit.
    EXPECT_EQ(requests(home.serve_log()),
              (std::vector<std::string>{"POST /unlock", "GET /list/object/items", "POST /sync",
                                        "GET /list/object/items", "GET /list/object/items",
                                        "POST /lock"}))
        << c.name << ": serve stays";
  }
}

}  // namespace
}  // namespace vantle
