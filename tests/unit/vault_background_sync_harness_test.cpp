// Syncing a stale vault in the background as the overlay shows, driven
// through the harness with a clock the test moves and the fake bw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::FAKE_TOKEN;
using testing::HarnessResult;
using testing::invoke_line;
using testing::TestHome;
using testing::UNLOCK_ARGS;

// Braces around one string make a JSON array, ["sync"], the same shape as the "argv" of a recorded
// bw call, so the two can be compared directly.
const Json SYNC_ARGS = {"sync"};
// The key is made of the email and server in scenario()'s status reply and the id in listing();
// changing one of them means changing it here too.
const std::string ITEM = "bitwarden::me@x.y::https://vault.example::login1";
const long long T0 = 1'800'000'000;
// Despite its key this is a line for the harness, not a bw sync. Tests put it where the next step
// relies on background work being finished.
const Json WAIT = {{"sync", true}};

Json advance(double seconds) { return Json{{"clock", {{"advance", seconds}}}}; }
Json show(int id) { return invoke_line("show_main", id); }

Json listing(const std::string& password) {
  // Only the password varies, so a copied password tells which listing filled the cache.
  return Json::array({Json{{"id", "login1"},
                           {"name", "GitHub"},
                           {"type", 1},
                           {"login", {{"username", "octo"}, {"password", password}}}}});
}

Json rule(Json args, Json stdout_text = "", int exit = 0) {
  return Json{{"args", std::move(args)}, {"stdout", std::move(stdout_text)}, {"exit", exit}};
}

Json failing_sync(int times) {
  // A count limits how many calls the rule answers; after that the next rule with the same
  // arguments takes over.
  return Json{
      {"args", SYNC_ARGS}, {"stderr", "Syncing failed: offline"}, {"exit", 1}, {"times", times}};
}

// Unlock, status and a listing with `password`; `syncs` answer the syncs in
// order (the first one is the load after the unlock), then `later_password`
// is listed.
Json scenario(std::vector<Json> syncs, const std::string& password = "old",
              const std::string& later_password = "new") {
  Json rules = Json::array(
      {rule(UNLOCK_ARGS, FAKE_TOKEN),
       rule({"status"},
            R"({"status":"unlocked","userEmail":"me@x.y","serverUrl":"https://vault.example"})"),
       rule({"logout"})});
  for (Json& sync : syncs) rules.push_back(std::move(sync));
  Json first_listing = rule({"list", "items"}, listing(password).dump());
  // The first load uses this listing up, so a later copy that returns `later_password` proves that
  // bw was asked to list again.
  first_listing["times"] = 1;
  rules.push_back(first_listing);
  rules.push_back(rule({"list", "items"}, listing(later_password).dump()));
  return rules;
}

Json ok_sync(int times = 1) {
  Json sync = rule(SYNC_ARGS);
  sync["times"] = times;
  return sync;
}

// Accepts the terms, unlocks and loads the vault at T0, then runs `then`.
struct ShowRun {
  HarnessResult result;
  int syncs = 0;             // bw sync calls after the load at T0
  std::vector<Json> events;  // the payloads of "vault-synced"
};

ShowRun run_after_unlock(const Json& rules, std::vector<Json> then, bool load = true) {
  TestHome home;
  home.accept_terms();
  home.write_scenario(rules);
  // The clock is set before the unlock so that both the session and the first sync start at T0.
  // The ids 100 and 101 stay clear of the small ones the tests use.
  std::vector<Json> input{Json{{"clock", {{"wall", T0}}}},
                          invoke_line("bw_unlock", 100, {{"password", "pw"}})};
  if (load) input.push_back(invoke_line("vault_refresh", 101));
  // The load has to finish before `then` starts, or a clock step there could change the time it
  // records.
  input.push_back(WAIT);
  input.insert(input.end(), then.begin(), then.end());
  // A sync started by the last show gets to finish, so its bw call and its event are there to be
  // counted.
  input.push_back(WAIT);
  ShowRun run{testing::run_harness(input, home.environment()), 0, {}};
  for (const Json& call : home.bw_calls()) {
    if (call["argv"] == SYNC_ARGS) ++run.syncs;
  }
  // The load's own sync is in the log even when it failed, so one is taken off whenever there was
  // a load.
  if (load) --run.syncs;
  for (const Json& line : run.result.lines) {
    // Replies carry no "event" key; the default lets them pass through the same test.
    if (line.value("event", "") == "vault-synced") run.events.push_back(line["payload"]);
  }
  return run;
}

TEST(BackgroundSyncHarness, AShowSyncsOnceTheLastSyncIsFifteenMinutesOld) {
  struct Case {
    const char* name;
    std::vector<Json> before_show;
    int syncs;
  };
  // The limit is inclusive: 899 seconds is still fresh, 900 is stale. The "day" is 86'000 seconds
  // because a full 86'400 ends the session, as a later test shows. With the clock set back, the
  // last sync lies in the future and counts as stale.
  const Case cases[] = {
      {"just after the load", {}, 0},
      {"14:59 later", {advance(899)}, 0},
      {"15:00 later", {advance(900)}, 1},
      {"a day later", {advance(86'000)}, 1},
      {"the clock set back an hour", {Json{{"clock", {{"wall", T0 - 3600}}}}}, 1},
  };
  for (const Case& c : cases) {
    std::vector<Json> then = c.before_show;
    then.push_back(show(1));
    // Two syncs are answered: the load's and the one the show may start.
    const ShowRun run = run_after_unlock(scenario({ok_sync(2)}), then);
    EXPECT_EQ(run.syncs, c.syncs) << c.name;
    // Each background sync reports once, and a show that starts none reports nothing.
    EXPECT_EQ(run.events.size(), static_cast<std::size_t>(c.syncs)) << c.name;
  }
}

TEST(BackgroundSyncHarness, AVaultWhoseUnlockSyncFailedIsSyncedAtTheNextShow) {
  // The single failure goes to the load and leaves no sync time behind, so the show syncs at once
  // although the clock has not moved.
  const ShowRun run =
      run_after_unlock(scenario({failing_sync(1), ok_sync()}),
                       {show(1), WAIT, invoke_line("vault_copy_password", 2, {{"itemId", ITEM}})});
  EXPECT_EQ(run.syncs, 1);
  ASSERT_EQ(run.events.size(), 1u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(run.events[0], (Json{{"synced", true}, {"warning", nullptr}, {"last_sync_unix", T0}}));
  EXPECT_EQ(run.result.reply_with_id(2)["ok"], "new");
}

TEST(BackgroundSyncHarness, TheSyncedItemsReplaceTheCachedOnesWhichStayUsableMeanwhile) {
  Json slow_sync = rule(SYNC_ARGS);
  // The delay keeps bw busy while the lines after the show are handled, so copy 3 and search 4
  // meet a sync still under way. Copy 5 comes after the wait and sees the new listing.
  slow_sync["sleep"] = 1;
  const ShowRun run =
      run_after_unlock(scenario({ok_sync(), slow_sync}),
                       {invoke_line("vault_copy_password", 1, {{"itemId", ITEM}}), advance(900),
                        show(2), invoke_line("vault_copy_password", 3, {{"itemId", ITEM}}),
                        invoke_line("vault_search", 4, {{"query", "git"}}), WAIT,
                        invoke_line("vault_copy_password", 5, {{"itemId", ITEM}}),
                        invoke_line("settings_get_snapshot", 6)});
  EXPECT_EQ(run.result.reply_with_id(1)["ok"], "old");
  EXPECT_EQ(run.result.reply_with_id(3)["ok"], "old") << "copied from the cache while bw syncs";
  EXPECT_EQ(run.result.reply_with_id(4)["ok"].size(), 1u) << "searchable while bw syncs";
  EXPECT_EQ(run.result.reply_with_id(5)["ok"], "new");
  // The script's clock stood at T0 + 900 throughout; the real second bw slept does not count.
  EXPECT_EQ(run.result.reply_with_id(6)["ok"]["lastSyncUnix"], T0 + 900);
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0],
            (Json{{"synced", true}, {"warning", nullptr}, {"last_sync_unix", T0 + 900}}));
}

TEST(BackgroundSyncHarness, NoSyncWithoutASessionOrBeforeTheFirstLoad) {
  struct Case {
    const char* name;
    bool load;
    std::vector<Json> then;
  };
  // Every case moves the clock at least 900 seconds, so age alone would call for a sync; the
  // missing load or session has to be what prevents it.
  const Case cases[] = {
      {"before the pages' first load", false, {advance(900), show(1)}},
      {"after a sign-out", true, {invoke_line("bw_logout", 1), WAIT, advance(900), show(2)}},
      {"after the session expired", true, {advance(86'400), show(1)}},
  };
  for (const Case& c : cases) {
    // Spare sync answers are provided so that an unwanted sync would succeed and show up in the
    // count.
    const ShowRun run = run_after_unlock(scenario({ok_sync(5)}), c.then, c.load);
    EXPECT_EQ(run.syncs, 0) << c.name;
    EXPECT_TRUE(run.events.empty()) << c.name;
  }
}

TEST(BackgroundSyncHarness, OneSyncAtATime) {
  Json slow_sync = rule(SYNC_ARGS);
  slow_sync["sleep"] = 1;
  // Show 1 starts the sync, show 2 finds it running, refresh 3 queues behind it and show 4 adds
  // nothing. After the wait, show 5 finds a sync time of T0 + 900 with the clock still there, so
  // the vault is fresh.
  const ShowRun run = run_after_unlock(
      scenario({ok_sync(), slow_sync}),
      {advance(900), show(1), show(2), invoke_line("vault_refresh", 3), show(4), WAIT, show(5)});
  // The settings' Sync, queued behind the background sync, syncs again; the
  // shows around them start no more.
  EXPECT_EQ(run.syncs, 2);
  // Only the background sync sends the event; the refresh answers through its reply.
  EXPECT_EQ(run.events.size(), 1u);
}

TEST(BackgroundSyncHarness, AFailureKeepsTheItemsIsToldOnceAndIsRetriedAfterAMinute) {
  // In seconds after T0, the shows come at 900 (fails), 959 (too soon), 960 (fails), 1020
  // (succeeds) and 1920 (fails). The sync rules are listed in that order, after the one for the
  // load.
  const ShowRun run = run_after_unlock(
      scenario({ok_sync(), failing_sync(2), ok_sync(), failing_sync(1)}),
      {advance(900), show(1), WAIT, invoke_line("vault_copy_password", 2, {{"itemId", ITEM}}),
       advance(59), show(3), WAIT,     // too soon: no sync
       advance(1), show(4), WAIT,      // fails again, not told again
       advance(60), show(5), WAIT,     // succeeds
       advance(900), show(6), WAIT});  // fails: told again
  EXPECT_EQ(run.syncs, 4);
  EXPECT_EQ(run.result.reply_with_id(2)["ok"], "new") << "bw's local copy, listed again";
  // bw's stdout was empty, hence nothing after "stdout=".
  const Json told = "bw sync failed (exit_code=1) stdout= stderr=Syncing failed: offline";
  ASSERT_EQ(run.events.size(), 4u);
  EXPECT_EQ(run.events[0], (Json{{"synced", false}, {"warning", told}, {"last_sync_unix", T0}}));
  // A repeated failure still sends an event, but with a null warning. The success at 1020 resets
  // this, so the failure at 1920 carries its text again.
  EXPECT_EQ(run.events[1], (Json{{"synced", false}, {"warning", nullptr}, {"last_sync_unix", T0}}));
  EXPECT_EQ(run.events[2],
            (Json{{"synced", true}, {"warning", nullptr}, {"last_sync_unix", T0 + 1020}}));
  EXPECT_EQ(run.events[3],
            (Json{{"synced", false}, {"warning", told}, {"last_sync_unix", T0 + 1020}}));
}

TEST(BackgroundSyncHarness, ASyncThatOutlivesItsSessionIsDropped) {
  Json slow_sync = rule(SYNC_ARGS);
  // The sleep lets the logout arrive while bw is still syncing.
  slow_sync["sleep"] = 1;
  const ShowRun run = run_after_unlock(scenario({ok_sync(), slow_sync}),
                                       {advance(900), show(1), invoke_line("bw_logout", 2), WAIT,
                                        invoke_line("settings_get_snapshot", 3)});
  EXPECT_TRUE(run.events.empty());
  // Signing out clears the sync time, and the late result must not put it back.
  EXPECT_EQ(run.result.reply_with_id(3)["ok"]["lastSyncUnix"], nullptr);
}

}  // namespace
}  // namespace vantle
