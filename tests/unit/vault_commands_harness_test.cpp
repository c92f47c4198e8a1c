// Loading the vault through bw, then searching, copying and listing codes,
// driven through the harness against the fake bw.
#include <gtest/gtest.h>

#include "support/harness_run.h"

namespace vantle {
namespace {

using testing::TestHome;

// The fake bw prints this on unlock, and later calls have to carry it as BW_SESSION.
const std::string TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";
// The arguments name the environment variable that holds the password, so the password itself
// never appears in argv.
const Json UNLOCK = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"};
// Email and server must match the status reply in loaded_vault_rules. The trailing "::" lets a
// bare item id be appended directly.
const std::string SCOPE = "bitwarden::me@x.y::https://vault.example::";

// The spaces around the name, username, password and first address are deliberate: the tests
// expect them trimmed, while the spaces inside the card number stay. "GitHub" and "Git notes" both
// match "git", which the ranking test needs, and the note has neither login nor card but still
// counts as an item.
const char* ITEMS = R"([
  {"id":"login1","name":"  GitHub ","type":1,
   "login":{"username":" octo ","password":" hunter2 ","totp":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ",
            "uris":[{"uri":" https://github.com/login "},{"uri":"https://gist.github.com"}]}},
  {"id":"card1","name":"Visa","type":3,
   "card":{"cardholderName":"Ada L","brand":"Visa","number":"4111 1111 1111 1234",
           "expMonth":"7","expYear":"2031","cvv":"123"}},
  {"id":"note1","name":"Git notes","type":2}
])";

Json invoke(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}

Json item(const std::string& id, Json args = Json::object()) {
  // Tests can give the bare id, yet the command receives the full scoped key.
  args["itemId"] = SCOPE + id;
  return args;
}

Json loaded_vault_rules(const std::string& sync_stderr = "", int sync_exit = 0) {
  // Positions matter: other tests insert rules at index 2, before the sync, and at index 3, before
  // the listing. New default rules belong at the end, or those indexes must move too. None has a
  // "times", so each can answer repeated calls.
  return Json::array(
      {Json{{"args", UNLOCK}, {"stdout", TOKEN}},
       Json{{"args", {"status"}},
            {"stdout",
             R"({"status":"unlocked","userEmail":"me@x.y","serverUrl":"https://vault.example"})"}},
       Json{{"args", {"sync"}}, {"stderr", sync_stderr}, {"exit", sync_exit}},
       Json{{"args", {"list", "items"}}, {"stdout", ITEMS}}});
}

// Unlocks, loads the vault at a fixed wall time, then runs `then`.
testing::HarnessResult with_loaded_vault(TestHome& home, std::vector<Json> then,
                                         const Json& rules = loaded_vault_rules()) {
  home.write_scenario(rules);
  // The wall time 59 is both the sync time the tests expect and the moment for which the one-time
  // code is checked. The closing sync line lets the load finish before `then` runs.
  std::vector<Json> input{Json{{"clock", {{"wall", 59}}}},
                          invoke("bw_unlock", 100, {{"password", "pw"}}),
                          invoke("vault_refresh", 101), Json{{"sync", true}}};
  input.insert(input.end(), then.begin(), then.end());
  return testing::run_harness(input, home.environment());
}

TEST(VaultRefreshHarness, LoadsTheScopeAndReportsTheSync) {
  TestHome home;
  auto result = with_loaded_vault(
      home, {invoke("vault_get_last_sync", 1), invoke("settings_get_snapshot", 2)});
  EXPECT_EQ(result.reply_with_id(101)["ok"],
            Json::parse(R"({"item_count":3,"stale_data_used":false,"sync_warning":null,)"
                        R"("last_sync_unix":59,"synced":true})"));
  EXPECT_EQ(result.reply_with_id(1)["ok"], 59);
  EXPECT_EQ(result.reply_with_id(2)["ok"]["lastSyncUnix"], 59);
  for (const auto& call : home.bw_calls()) {
    // The unlock itself runs before there is a token; all other calls, status included, must carry
    // it.
    if (call["argv"] != UNLOCK) {
      EXPECT_EQ(call["env"]["BW_SESSION"], TOKEN) << call;
    }
  }
}

TEST(VaultRefreshHarness, AFailedSyncLoadsStaleDataWithAWarningAndKeepsTheSyncTime) {
  // "last_sync_unix" and "synced" are left out here and filled in below, because the first depends
  // on whether a sync had succeeded before. The stderr given to the fake ends in a newline that
  // the warning must not contain.
  const Json warned =
      Json::parse(R"({"item_count":3,"stale_data_used":true,"sync_warning":)"
                  R"("bw sync failed (exit_code=1) stdout= stderr=Syncing failed: offline"})");
  TestHome first_home;
  auto never = with_loaded_vault(first_home, {invoke("settings_get_snapshot", 1)},
                                 loaded_vault_rules("Syncing failed: offline\n", 1));
  Json expected = warned;
  expected["last_sync_unix"] = nullptr;
  // "synced" stays true although bw failed: it tells a load that tried to sync from one that only
  // listed the local copy. The failure shows in "stale_data_used" and the warning.
  expected["synced"] = true;
  EXPECT_EQ(never.reply_with_id(101)["ok"], expected) << "no sync has succeeded yet";
  EXPECT_EQ(never.reply_with_id(1)["ok"]["lastSyncUnix"], nullptr);

  // One sync succeeds at 59, the next fails at 120.
  TestHome home;
  Json rules = loaded_vault_rules("Syncing failed: offline\n", 1);
  // Index 2 puts this one-time success before the failing sync, so the load at 59 uses it up and
  // the refresh at 120 fails.
  rules.insert(rules.begin() + 2, Json{{"args", {"sync"}}, {"times", 1}});
  auto later = with_loaded_vault(
      home,
      {Json{{"clock", {{"wall", 120}}}}, invoke("vault_refresh", 1), Json{{"sync", true}},
       invoke("vault_get_last_sync", 2), invoke("settings_get_snapshot", 3)},
      rules);
  EXPECT_EQ(later.reply_with_id(101)["ok"]["last_sync_unix"], 59);
  // The failed refresh at 120 must still report 59, the time of the last sync that worked.
  expected["last_sync_unix"] = 59;
  EXPECT_EQ(later.reply_with_id(1)["ok"], expected);
  EXPECT_EQ(later.reply_with_id(2)["ok"], 59);
  EXPECT_EQ(later.reply_with_id(3)["ok"]["lastSyncUnix"], 59);
}

TEST(VaultRefreshHarness, AfterAnUnlockTheLocalCopyIsListedWithoutAskingStatusAgain) {
  struct Case {
    const char* name;
    bool status_before_unlock;
    std::vector<Json> expected_argv;
  };
  const Json status = {"status"};
  const Json sync = {"sync"};
  const Json list = {"list", "items"};
  // With the account known, loading the local copy takes one listing and the refresh a sync and a
  // listing. Otherwise the local load asks for the status first, to learn the email and server
  // that form the item keys, and the refresh asks once more.
  const Case cases[] = {
      {"account known", true, {status, UNLOCK, list, sync, list}},
      {"account not yet known", false, {UNLOCK, status, list, status, sync, list}},
  };
  for (const auto& c : cases) {
    TestHome home;
    home.write_scenario(loaded_vault_rules());
    std::vector<Json> input;
    if (c.status_before_unlock) input.push_back(invoke("bw_status", 1));
    // Search 4 runs between the local load and the synced one, and search 6 repeats it afterwards,
    // so the two results can be compared.
    for (const Json& line :
         {invoke("bw_unlock", 2, {{"password", "pw"}}), invoke("vault_load_local", 3),
          Json{{"sync", true}}, invoke("vault_search", 4, {{"query", "git"}}),
          invoke("vault_refresh", 5), Json{{"sync", true}},
          invoke("vault_search", 6, {{"query", "git"}})}) {
      input.push_back(line);
    }
    auto result = testing::run_harness(input, home.environment());
    const Json local = result.reply_with_id(3)["ok"];
    EXPECT_EQ(local["item_count"], 3) << c.name;
    EXPECT_EQ(local["synced"], false) << c.name;
    EXPECT_EQ(local["stale_data_used"], false) << c.name;
    EXPECT_EQ(local["last_sync_unix"], nullptr)
        << c.name << ": listing the local copy synced nothing";
    EXPECT_EQ(result.reply_with_id(4)["ok"].size(), 2u) << c.name << ": searchable before sync";
    EXPECT_EQ(result.reply_with_id(5)["ok"]["synced"], true) << c.name;
    // Pages may hold on to keys from the first listing, so the synced load has to give equal hits,
    // keys included.
    EXPECT_EQ(result.reply_with_id(6)["ok"], result.reply_with_id(4)["ok"])
        << c.name << ": the synced load keeps the same item keys";
    std::vector<Json> argv;
    for (const auto& call : home.bw_calls()) argv.push_back(call["argv"]);
    // Comparing the whole list fixes the order and the number of bw calls, so one extra status
    // call fails the test.
    EXPECT_EQ(argv, c.expected_argv) << c.name;
  }
}

TEST(VaultRefreshHarness, FailuresLeaveTheCacheAsItWas) {
  struct Case {
    const char* listing;  // what the second `bw list items` prints, exiting 0
    const char* message;  // the start of the error's message
  };
  // Text that does not parse gets the parser's complaint; nothing at all and whitespace alone
  // share the "empty output" message.
  for (const Case c : {Case{"{oops", "bw list items returned invalid JSON: "},
                       Case{"", "bw list items returned empty output"},
                       Case{" \n\t", "bw list items returned empty output"}}) {
    TestHome home;
    Json rules = loaded_vault_rules();
    // The good listing answers once, for the first load. The original rule is now last, and back()
    // turns it into the bad listing that the refresh receives.
    rules.insert(rules.begin() + 3,
                 Json{{"args", {"list", "items"}}, {"stdout", ITEMS}, {"times", 1}});
    rules.back()["stdout"] = c.listing;
    auto result = with_loaded_vault(
        home,
        {invoke("vault_refresh", 1), Json{{"sync", true}}, invoke("vault_get_last_sync", 2),
         invoke("vault_search", 3, {{"query", "github"}})},
        rules);
    const Json err = result.reply_with_id(1)["err"];
    EXPECT_EQ(err["kind"], "invalid_output") << c.listing;
    // rfind from position 0 tests for a prefix; what follows it in the JSON case is the parser's
    // own text.
    EXPECT_EQ(err["message"].get<std::string>().rfind(c.message, 0), 0u) << err;
    EXPECT_EQ(result.reply_with_id(2)["ok"], 59) << c.listing;
    // The item from the first load is still found, so the bad listing did not replace the cache.
    EXPECT_EQ(result.reply_with_id(3)["ok"].size(), 1u) << c.listing;
  }
}

TEST(VaultSearchHarness, NeedsALiveSessionAndRanksTheCache) {
  TestHome home;
  // "GIT" checks that case is ignored and "gi" that a short query gives an empty list rather than
  // an error. Advancing 86400 seconds ends the session, which turns the next search into an error.
  auto result = with_loaded_vault(
      home,
      {invoke("vault_search", 1, {{"query", "GIT"}}), invoke("vault_search", 2, {{"query", "gi"}}),
       invoke("vault_search", 3, {{"query", "git"}, {"limit", 1}}),
       Json{{"clock", {{"advance", 86400}}}}, invoke("vault_search", 4, {{"query", "git"}}),
       invoke("vault_get_last_sync", 5)});
  const Json hits = result.reply_with_id(1)["ok"];
  ASSERT_EQ(hits.size(), 2u);
  // Bw lists them in the same order, with the card between; the card matches nothing and is left
  // out.
  EXPECT_EQ(hits[0]["name"], "GitHub");
  EXPECT_EQ(hits[0]["urls"],
            Json::parse(R"(["https://github.com/login","https://gist.github.com"])"));
  EXPECT_EQ(hits[0]["username"], "octo");
  EXPECT_EQ(hits[1]["name"], "Git notes");
  EXPECT_EQ(result.reply_with_id(2)["ok"], Json::array()) << "queries under three characters";
  EXPECT_EQ(result.reply_with_id(3)["ok"].size(), 1u);
  EXPECT_EQ(
      result.reply_with_id(4)["err"],
      Json::parse(R"({"kind":"unauthenticated","message":"Vault is locked or session expired"})"));
  // Asking for the last sync needs no session, so null here means the value was cleared, not
  // refused.
  EXPECT_EQ(result.reply_with_id(5)["ok"], nullptr) << "expiry empties the cache";
}

TEST(VaultCopyHarness, ReturnsOneFieldOrTheCommandsOwnAnswer) {
  struct Case {
    const char* command;
    std::string id;
    Json expected;  // the whole reply minus "reply"/"id"
  };
  const Json no_password = Json::parse(
      R"({"err":{"kind":"missing_field","message":"Selected item has no password in cache"}})");
  const Json no_card = Json::parse(
      R"({"err":{"kind":"missing_field","message":"Selected item has no card number in cache"}})");
  const Json gone = Json::parse(
      R"({"err":{"kind":"missing_field","message":"Selected item is no longer in the cache"}})");
  // A missing password or card number is an error, while a missing username or address is null. An
  // id that is not cached is an error even for the commands that can answer null. "login1 " is not
  // trimmed, unlike ids passed to vault_totp_codes. Of several addresses the first is returned,
  // and vault_copy_totp gives the stored secret, not a code.
  const Case cases[] = {
      {"vault_copy_password", "login1", {{"ok", "hunter2"}}},
      {"vault_copy_password", "card1", no_password},
      {"vault_copy_password", "never-loaded", gone},
      {"vault_copy_password", "login1 ", gone},
      {"vault_copy_card_holder", "never-loaded", gone},
      {"vault_copy_card_cvv", "never-loaded", gone},
      {"vault_copy_username", "never-loaded", gone},
      {"vault_copy_card_number", "card1", {{"ok", "4111 1111 1111 1234"}}},
      {"vault_copy_card_number", "login1", no_card},
      {"vault_copy_username", "login1", {{"ok", "octo"}}},
      {"vault_copy_username", "card1", {{"ok", nullptr}}},
      {"vault_copy_url", "login1", {{"ok", "https://github.com/login"}}},
      {"vault_copy_url", "card1", {{"ok", nullptr}}},
      {"vault_copy_totp", "login1", {{"ok", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}}},
      {"vault_copy_card_cvv", "card1", {{"ok", "123"}}},
      {"vault_copy_card_holder", "card1", {{"ok", "Ada L"}}},
      {"vault_copy_card_brand", "card1", {{"ok", "Visa"}}},
      {"vault_copy_card_exp_month", "card1", {{"ok", "7"}}},
      {"vault_copy_card_exp_year", "card1", {{"ok", "2031"}}},
  };
  std::vector<Json> input;
  int id = 0;
  // Each case's index is its request id. The 19 cases take 0 to 18, well below the 100 and 101 of
  // the set-up.
  for (const auto& c : cases) input.push_back(invoke(c.command, id++, item(c.id)));
  TestHome home;
  auto result = with_loaded_vault(home, input);
  // Counting again from 0 pairs each reply with its case, so both loops must run in the same
  // order.
  id = 0;
  for (const auto& c : cases) {
    Json reply = result.reply_with_id(id++);
    // With these two keys gone the rest is compared whole, so an unexpected extra key fails too.
    reply.erase("reply");
    reply.erase("id");
    EXPECT_EQ(reply, c.expected) << c.command << " " << c.id;
  }
}

TEST(VaultCopyHarness, WithoutASessionEveryCopyIsRefused) {
  TestHome home;
  auto result = with_loaded_vault(
      home,
      {invoke("bw_logout", 0), Json{{"sync", true}},
       invoke("vault_copy_password", 1, item("login1")),
       invoke("vault_copy_card_holder", 2, item("card1")),
       invoke("vault_totp_codes", 3, {{"itemIds", Json::array()}}),
       invoke("vault_copy_card_cvv", 4, item("card1"))},
      [] {
        // The logout rule goes at the end of a fresh copy, so the shared rules and their positions
        // stay as they are.
        Json rules = loaded_vault_rules();
        rules.push_back(Json{{"args", {"logout"}}, {"stdout", "You have logged out."}});
        return rules;
      }());
  const Json locked =
      Json::parse(R"({"kind":"unauthenticated","message":"Vault is locked or session expired"})");
  EXPECT_EQ(result.reply_with_id(1)["err"], locked);
  EXPECT_EQ(result.reply_with_id(2)["err"], locked);
  // Even an empty list of ids is refused: the session is checked before the ids are looked at.
  EXPECT_EQ(result.reply_with_id(3)["err"], locked);
  EXPECT_EQ(result.reply_with_id(4)["err"], locked);
}

TEST(VaultTotpHarness, ListsCodesForCleanedIdsAndSkipsTheRest) {
  TestHome home;
  // At t=59 the RFC 6238 SHA-1 secret gives 94287082 in 8 digits, 287082 in 6.
  auto result = with_loaded_vault(home, {invoke("vault_totp_codes", 1,
                                                {{"itemIds",
                                                  {" " + SCOPE + "login1", SCOPE + "login1",
                                                   SCOPE + "card1", "", SCOPE + "unknown"}}})});
  // The first id is trimmed and then equals the second, so they give one entry. The card has no
  // secret, and the empty and unknown ids match nothing; all three are skipped without an error.
  // With a 30-second period, 59 falls 29 seconds into the second one, which leaves 30 - 29 = 1
  // second.
  EXPECT_EQ(result.reply_with_id(1)["ok"], Json::array({Json{{"itemId", SCOPE + "login1"},
                                                             {"code", "287082"},
                                                             {"periodSec", 30},
                                                             {"expiresInSec", 1}}}));
}

}  // namespace
}  // namespace vantle
