// search_cache scans the cache's packed search texts; it must rank exactly
// as search_vault does over the items, through every way the view changes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/secret_string.h"
#include "vault/cache_scope.h"
#include "vault/item_list_parser.h"
#include "vault/search.h"
#include "vault/vault_cache.h"

namespace vantle {
namespace {

// Turns JSON text into items through the list parser. ASSERT macros return without a value and
// cannot stand in a function that returns one, hence EXPECT_TRUE. A failed parse is recorded and
// an empty list handed on, so the calling test keeps running.
std::vector<ListedItem> listed(std::string_view output) {
  auto items = parse_item_list(SecretString(output));
  EXPECT_TRUE(items.has_value());
  return items ? std::move(*items) : std::vector<ListedItem>{};
}

// The raw string needs its json delimiter: the name "Webmail (work)" puts a closing parenthesis
// right before a quote, which would end a plain raw literal.
constexpr std::string_view kFirstAccount = R"json([
  {"id":"1","name":"Mail","login":{"username":"anna@mail.example","uris":[{"uri":"https://mail.example"}]}},
  {"id":"2","name":"Webmail (work)",
                           "login" : {
  "username" : "anna",
               "uris" : [ {"uri" : "https://a.example"}, {"uri" : "https://mail.example/login"} ]
}
},
  {"id":"3","name":"mail","type":2},
  {"id":"4","name":"Bank","type":3,"card":{"number":"4111 1111 1111 1234"}},
  {"id":"5","name":"","login":{"username":"","uris":[]}},
  {"id":"6","name":"Gmail","login":{"username":"mail"}}
])json";

// The same six ids as in kFirstAccount with every name changed, so a search text left from the
// first load would give itself away. Id 1, for one, goes from "Mail" to "Bank".
constexpr std::string_view kFirstAccountLater = R"([
  {"id":"1","name":"Bank","login":{"username":"anna@bank.example"}},
  {"id":"2","name":"Mail","type":2},
  {"id":"3","name":"Mailbox","login":{"uris":[{"uri":"https://mailbox.example"}]}},
  {"id":"4","name":"Anna","type":4},
  {"id":"5","name":"Zmail"},
  {"id":"6","name":"Shop","login":{"username":"mail"}}
])";

// Id 1 exists in the first account as well, so only the scope keeps the two apart.
constexpr std::string_view kSecondAccount = R"([
  {"id":"1","name":"Mail","login":{"username":"bob@mail.example"}},
  {"id":"9","name":"Bank mail","login":{"uris":[{"uri":"mail"}]}}
])";

void expect_same_ranking(const VaultState& state, std::string_view step) {
  // Besides ordinary hits, these cover capitals, a query without a match, and "m" and "", which
  // are too short to search.
  for (std::string_view query : {"mail", "MAIL", "ail", "anna", "bank", "untitled", "1234",
                                 "https://mail.example", "m", "zzz", ""}) {
    for (const std::optional<std::uint64_t> limit : {std::optional<std::uint64_t>{}, {1}}) {
      EXPECT_EQ(search_cache(state, query, limit), search_vault(state.items, query, limit))
          << step << ", query \"" << query << "\"";
    }
  }
}

TEST(VaultSearchTexts, RankLikeTheItemsThroughLoadsReloadsScopesAndClear) {
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  const CacheScope first = bitwarden_scope("anna@example.com", std::nullopt);
  const CacheScope second = bitwarden_scope("bob@example.com", std::nullopt);

  // Reloads keep the item count, so texts left from before would be read
  // against the wrong items.
  auto state = vault.lock();
  replace_scope(*state, first, listed(kFirstAccount), 1);
  // Two empty lists would compare equal, so this first makes sure that the packed search finds
  // something.
  ASSERT_FALSE(search_cache(*state, "mail", std::nullopt).empty());
  expect_same_ranking(*state, "first load");

  // The scope goes from six items to two and back to six before the next comparison.
  replace_scope(*state, first, listed(kSecondAccount), 2);
  replace_scope(*state, first, listed(kFirstAccountLater), 3);
  expect_same_ranking(*state, "first scope reloaded");

  replace_scope(*state, second, listed(kSecondAccount), 4);
  // Four hits from the reloaded first account (ids 2, 3, 5 and 6, the last by its username) plus
  // both items of the second.
  EXPECT_EQ(search_cache(*state, "mail", 20).size(), 6u);
  expect_same_ranking(*state, "second scope");

  // Two items replace two, but "Mail" moves from first to second place, so stale texts would rank
  // "Bank" for it.
  replace_scope(*state, second, listed(R"([{"id":"1","name":"Bank"},{"id":"2","name":"Mail"}])"),
                5);
  expect_same_ranking(*state, "second scope reloaded");
}

TEST(VaultSearchTexts, AClearedCacheFindsNothing) {
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  // The handle from lock() is a temporary that ends with this statement, so it is gone before
  // clear_vault_cache receives the guarded object.
  replace_scope(*vault.lock(), bitwarden_scope(std::nullopt, std::nullopt), listed(kFirstAccount),
                1);
  clear_vault_cache(vault, 0);
  EXPECT_TRUE(search_cache(*vault.lock(), "mail", std::nullopt).empty());
}

}  // namespace
}  // namespace vantle
