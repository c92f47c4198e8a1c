/*
 * Pins down how a vault query becomes a ranked result list: normalising text, scoring one field,
 * scoring a whole item, ordering and cutting the hits, and writing them as JSON. Several tests go
 * through cache_of, which builds searchable items from short Entry values, and then through
 * ids_found, which runs a raw query and strips the scope from the returned keys. Both helpers use
 * the same scope constant, so the stripped prefix fits. Table-driven tests print the case name
 * when a row fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "vault/cache_scope.h"
#include "vault/listed_item.h"
#include "vault/search.h"
#include "vault/search_text.h"
#include "vault/vault_cache.h"

namespace vantle {
namespace {

const CacheScope kScope = bitwarden_scope(std::nullopt, std::nullopt);

// Defaults on the last two members let a table row stop early: {"a", "Mail"} has no urls and no
// username, while {"a", "Bank", {}, "MAIL"} needs the empty braces to reach the username.
struct Entry {
  std::string id;
  std::string name;
  std::vector<std::string> urls = {};
  std::optional<std::string> username = std::nullopt;
};

// Cached items built the way a load builds them, so the search texts are
// normalised exactly as in the running cache.
std::vector<CachedItem> cache_of(const std::vector<Entry>& entries) {
  std::vector<ListedItem> listed;
  for (const auto& e : entries) {
    listed.push_back(ListedItem{
        .id = e.id, .name = e.name, .item_type = "login", .urls = e.urls, .username = e.username});
  }
  return build_scope_cache(kScope, std::move(listed)).items;
}

// The ids (without the scope) of the records a raw query returns.
std::vector<std::string> ids_found(const std::vector<CachedItem>& items, std::string_view query,
                                   std::optional<std::uint64_t> limit = std::nullopt) {
  // The key of an empty id is the bare scope prefix, so cutting its length off a result id leaves
  // the id given in Entry. This holds only for items built under kScope.
  const std::string prefix = item_key(kScope, "");
  std::vector<std::string> ids;
  for (const auto& result : search_vault(items, query, limit)) {
    ids.push_back(result.id.substr(prefix.size()));
  }
  return ids;
}

// Lets a whole order be compared as one string; an empty list gives "", which the tables use for
// nothing found. A comma is added once out is non-empty, so an empty first text would leave no
// trace.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ",") + text;
  return out;
}

TEST(VaultNormalize, KeepsTheSearchAlphabetAndCollapsesTheRest) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Among the punctuation in these rows, - . @ / : and _ are kept, while + ? = and parentheses
  // turn into a blank. The NUL row passes a length of 3 because a plain C string would end at the
  // NUL. The broken UTF-8 literal is split in two since \xC3 followed directly by c and d would be
  // read as one longer hex escape.
  const Case cases[] = {
      {"hyphen kept, parentheses separate", "WebMail - Login (Work)", "webmail - login work"},
      {"query string punctuation", "Mail/Box?id=7", "mail/box id 7"},
      {"e-mail address", "Alice.Smith+Tag@Example.COM", "alice.smith tag@example.com"},
      {"address", "HTTPS://Vault.Example.com:8443/a_b", "https://vault.example.com:8443/a_b"},
      {"separators at both ends", " ?ABC? ", "abc"},
      {"dashes are kept", "-ABC-", "-abc-"},
      {"white space runs", "a\t b\n\r\nc", "a b c"},
      {"non-ASCII punctuation between letters gives one blank", "a\u20AC\u00A0b", "a b"},
      {"a NUL byte separates", std::string("a\0b", 3), "a b"},
      {"bytes that are not UTF-8 separate",
       "ab\xFF\xC3"
       "cd\xE2\x82",
       "ab cd"},
      {"only separators", "?? !! ,,", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_search_text(c.input), c.expected) << c.name;
}

// With scores rising from equal (1) through starts with (2) to contains (3), "mail" against "mail"
// fits all three rules yet must give 1. Taking the largest would give 3 and adding them up 6, so
// either mistake would show.
TEST(VaultSearch, ScoreFieldTakesTheFirstMatchingRule) {
  struct Case {
    const char* name;
    std::string field;
    std::string query;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"equal", "mail", "mail", 1},
      {"starts with", "mailbox", "mail", 2},
      {"contains", "webmail", "mail", 3},
      {"contains at the end of a later word", "x y-mail", "mail", 3},
      {"no match", "bank", "mail", 0},
      {"query longer than field", "mai", "mail", 0},
      {"empty field", "", "mail", 0},
      {"empty field even for an empty query", "", "", 0},
      {"bytes compared exactly", "Mail", "mail", 0},
  };
  for (const auto& c : cases) {
    // score_field does no normalising of its own: "Mail" against "mail" scores 0, so both texts
    // must already be in normalised form.
    EXPECT_EQ(score_field(c.field, c.query, FieldScores{1, 2, 3}), c.expected) << c.name;
  }
}

// An item's score adds up its fields. For equal, starts with and contains, the name gives 1800,
// 900 or 550, the first url 900, 500 or 300, and the username 600, 320 or 220. Exact matches in
// all three make 1800 + 900 + 600 = 3300. A url after the first gets 300 even when it equals the
// query.
TEST(VaultSearch, ScoreTable) {
  struct Case {
    const char* name;
    Entry entry;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"name equal", {"a", "Mail"}, 1800},
      {"name equal after normalising", {"a", " (MAIL) "}, 1800},
      {"name starts with", {"a", "Mailbox"}, 900},
      {"name contains", {"a", "Webmail"}, 550},
      {"single url equal", {"a", "Bank", {"mail"}}, 900},
      {"first url starts with", {"a", "Bank", {"mail.example.com", "x.example"}}, 500},
      {"later url equal only contains", {"a", "Bank", {"x.example", "mail"}}, 300},
      {"url contains", {"a", "Bank", {"https://mail.example.com"}}, 300},
      {"username equal", {"a", "Bank", {}, "MAIL"}, 600},
      {"username starts with", {"a", "Bank", {}, "mail@example.com"}, 320},
      {"username contains", {"a", "Bank", {}, "x-mail"}, 220},
      {"all three equal", {"a", "Mail", {"mail"}, "mail"}, 3300},
      {"fields add up", {"a", "Webmail", {"https://mail.example"}, "mailer"}, 550 + 300 + 320},
      {"no match", {"a", "Bank", {"bank.example"}, "bob"}, 0},
      {"split by a separator is no match", {"a", "Ma il"}, 0},
  };
  for (const auto& c : cases) {
    // The query below is already in normalised form, and cache_of normalises the item's texts;
    // that is why " (MAIL) " still scores as an exact name.
    const auto items = cache_of({c.entry});
    EXPECT_EQ(score_item(items.at(0), "mail"), c.expected) << c.name;
  }
}

TEST(VaultSearch, OrdersByScoreThenNameThenKeyThenListOrder) {
  const auto items = cache_of({
      {"none", "Bank"},
      {"contains", "Webmail"},
      {"prefix", "Mailbox"},
      {"url-exact", "Bank", {"mail"}},  // 900, ties with "Mailbox": "Bank" sorts first
      {"lower", "alpha", {}, "x-mail"},
      {"upper", "Zeta", {}, "y-mail"},  // 220 each: "Z" sorts before "a"
      {"twin-2", "Twin", {}, "x-mail"},
      {"twin-1", "Twin", {}, "x-mail"},  // same name: the key decides
      {"exact", "mail"},
      {"dup", "Dup", {}, "x-mail-z"},
      {"dup", "Dup", {}, "x-mail-a"},  // full tie: list order stays
  });
  // The raw query may hold capitals. Scores come out as 1800, 900 twice, 550, and 220 six times;
  // those six are split by name in byte order (Dup, Twin, Zeta, alpha) and then by key. "none"
  // scores 0 and is dropped, leaving ten of eleven items.
  const auto results = search_vault(items, "MAIL", std::nullopt);
  std::vector<std::string> order;
  // Cuts after the last "::", which leaves the plain id because none of the ids here holds that
  // mark.
  for (const auto& r : results) order.push_back(r.id.substr(r.id.rfind("::") + 2));
  EXPECT_EQ(joined(order), "exact,url-exact,prefix,contains,dup,dup,twin-1,twin-2,upper,lower");
  ASSERT_EQ(results.size(), 10u);
  // Both records have the id "dup", so only the username tells them apart; z before a shows list
  // order, not username order.
  EXPECT_EQ(results[4].username, "x-mail-z");
  EXPECT_EQ(results[5].username, "x-mail-a");

  // The result records carry no score, so search_items supplies the numbers behind the same order:
  // index 0 is the exact name, index 3 is "Webmail".
  const auto hits = search_items(items, "mail", 20);
  ASSERT_EQ(hits.size(), 10u);
  EXPECT_EQ(hits[0].score, 1800u);
  EXPECT_EQ(hits[3].score, 550u);
}

// A limit out of range is pulled in, not refused: 0 becomes 1, while 21, 50 and the largest 64-bit
// value become 20. An absent limit also means 20.
TEST(VaultSearch, LimitIsClampedToOneToTwenty) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> limit;
    std::size_t expected;
  };
  const Case cases[] = {
      {"absent", std::nullopt, 20},
      {"zero", 0, 1},
      {"one", 1, 1},
      {"five", 5, 5},
      {"twenty", 20, 20},
      {"twenty-one", 21, 20},
      {"fifty", 50, 20},
      {"largest", std::numeric_limits<std::uint64_t>::max(), 20},
  };
  std::vector<Entry> entries;
  // Appended rather than `"x" + std::to_string(n)`, which g++ 12 at -O3
  // misreads as an overlapping copy (-Wrestrict).
  for (int i = 0; i < 30; ++i) {
    // Thirty equal scores plus one better item make 31 hits, so even the cap of 20 really cuts.
    // Counting from 100 keeps the ids three digits wide, so the text order of the keys matches the
    // number order.
    entries.push_back({std::string("m").append(std::to_string(100 + i)), "Webmail"});
  }
  entries.push_back({"best", "Mail"});
  const auto items = cache_of(entries);
  for (const auto& c : cases) {
    EXPECT_EQ(effective_search_limit(c.limit), c.expected) << c.name;
    // The limit is passed on unclamped, which shows that search_vault applies the range itself.
    const auto ids = ids_found(items, "mail", c.limit);
    ASSERT_EQ(ids.size(), c.expected) << c.name;
    EXPECT_EQ(ids[0], "best") << c.name;  // the cut keeps the best, not the first listed
  }
  // Within the limit the ties keep key order.
  EXPECT_EQ(joined(ids_found(items, "mail", 3)), "best,m100,m101");
}

// The minimum length applies to what is left after normalising, not to what was typed. Emoji and
// combining marks add nothing to it, so both padded rows find nothing although an item is named
// "Ab".
TEST(VaultSearch, QueriesTooShortToSearchFindNothing) {
  const auto items = cache_of({
      {"ab", "Ab"},
      {"abc", "ABC"},
      {"dashed", "x-abc-y"},
      {"kanji", "\u65E5\u672C\u8A9E"},
      {"work", "WebMail - Login (Work)"},
  });
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  // Expected ids stand in ranked order: "abc" equals one name (1800) and lies inside "x-abc-y"
  // (550). With its dashes kept, "-abc-" occurs only in the latter. Word order counts too: "login
  // work" is a stretch of "webmail - login work", but "work login" is not.
  const Case cases[] = {
      {"two letters, even an exact name", "ab", ""},
      {"blank", "   ", ""},
      {"only punctuation", "?!?!", ""},
      {"one ideographic character", "\u65E5", ""},
      {"two letters padded by emoji", "\U0001F600ab\U0001F600", ""},
      {"two letters padded by marks", "\u0301ab\u0301", ""},
      {"three letters", "abc", "abc,dashed"},
      {"capitals with blanks and question marks", "  ?ABC?  ", "abc,dashed"},
      {"dashes are part of the query", "-ABC-", "dashed"},
      {"two words next to each other", "login (work)", "work"},
      {"two words in the other order", "work login", ""},
      {"separators between words collapse", "Mail  -  LOGIN", "work"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(ids_found(items, c.query)), c.expected) << c.name;
  EXPECT_TRUE(search_vault({}, "mail", std::nullopt).empty());
}

TEST(VaultSearch, NamesInAnyScriptAreFound) {
  // Names and queries go through the same folding of case and accents, so either side may carry
  // the accent. Sharp s becomes two letters: the query STRA plus sharp s turns into "strass",
  // which begins "strasse".
  const auto items = cache_of({
      {"ru", "\u041F\u0430\u0440\u043E\u043B\u044C \u0431\u0430\u043D\u043A\u0430"},
      {"el", "\u03A4\u03C1\u03AC\u03C0\u03B5\u03B6\u03B1"},
      {"ja", "\u9280\u884C\u53E3\u5EA7"},
      {"fr", "Cr\u00E8me", {}, "Ren\u00E9e@example.org"},
      {"de", "Stra\u00DFe"},
      {"ko", "\uC6B0\uB9AC\uC740\uD589"},
  });
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  };
  // Two Han characters or Hangul syllables are enough to search, though two Latin letters are not.
  // A plain byte count could not serve as the minimum: one Han character takes three bytes in
  // UTF-8, as many as "abc", yet is refused on its own.
  const Case cases[] = {
      {"Cyrillic, inside the name", "\u0431\u0430\u043D\u043A", "ru"},
      {"Cyrillic capitals", "\u041F\u0410\u0420\u041E\u041B\u042C", "ru"},
      {"Greek with its accent", "\u03A4\u03C1\u03AC", "el"},
      {"Greek without it", "\u03C4\u03C1\u03B1", "el"},
      {"three Han characters", "\u9280\u884C\u53E3", "ja"},
      {"two Han characters", "\u9280\u884C", "ja"},
      {"two Hangul syllables", "\uC740\uD589", "ko"},
      {"no accent typed", "creme", "fr"},
      {"accent typed on an ASCII name", "cr\u00C8ME", "fr"},
      {"accented user name", "renee@", "fr"},
      {"sharp s as two letters", "strasse", "de"},
      {"sharp s typed", "STRA\u00DF", "de"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(ids_found(items, c.query)), c.expected) << c.name;
}

// The page decides from the same table whether to send a query
// (tests/web/overlay-text.test.mjs), so both sides agree on what is searched.
TEST(VaultNormalize, SharedTableOfFormsAndSearchableQueries) {
  // VANTLE_SOURCE_DIR must expand to a string literal, since it is joined to the path at compile
  // time.
  std::ifstream file(VANTLE_SOURCE_DIR "/tests/fixtures/search_forms.json");
  ASSERT_TRUE(file) << "tests/fixtures/search_forms.json";
  const Json cases = Json::parse(file);
  // An emptied or shortened table would let the loop pass while checking little, so a minimum size
  // is required.
  ASSERT_GT(cases.size(), 20u);
  for (const auto& c : cases) {
    const std::string name = c.at("name").get<std::string>();
    const std::string form = normalize_search_text(c.at("text").get<std::string>());
    EXPECT_EQ(form, c.at("form").get<std::string>()) << name;
    // Normalising must be idempotent, so text that has been through it once can go through again
    // and still match the same items.
    EXPECT_EQ(normalize_search_text(form), form) << name << ": a second pass changes the form";
    // The question is put to the normalised form; typed text could look long enough through
    // separators that later vanish.
    EXPECT_EQ(is_searchable_query(form), c.at("searchable").get<bool>()) << name;
  }
}

// Whole JSON dumps are compared, so a renamed, missing, extra or reordered member fails. Members
// without a value are still written, as null, or as [] for urls.
TEST(VaultSearch, ResultRecordHasAllNineMembersInOrder) {
  std::vector<ListedItem> listed;
  listed.push_back(ListedItem{.id = "l", .name = "Mail", .item_type = "login"});
  listed.push_back(ListedItem{.id = "c",
                              .name = "Mail card",
                              .item_type = "card",
                              .card_brand = "Visa",
                              .card_number = SecretString("4111 1111 1111 1234"),
                              .card_exp_month = "07",
                              .card_exp_year = "2030",
                              .card_code = SecretString("999")});
  // A card without a number, so card_last4 must come out as null. The blanks around the first url
  // must be gone from the result.
  listed.push_back(ListedItem{.id = "n",
                              .name = "Mail card 2",
                              .item_type = "card",
                              .urls = {" https://a.example ", "b.example"},
                              .username = "bob",
                              .card_brand = "Amex"});
  const auto items = build_scope_cache(kScope, std::move(listed)).items;
  // "Mail" equals the query (1800); the two cards start with it (900 each) and sort by name, so
  // the indexes below are l, c, n.
  const Json json = to_json(search_vault(items, "mail", 20));
  ASSERT_EQ(json.size(), 3u);
  // Pasted unescaped into the expected JSON, so the scope prefix must hold no quote or backslash.
  const std::string key = item_key(kScope, "");
  EXPECT_EQ(json[0].dump(),
            R"({"id":")" + key + R"(l","name":"Mail","item_type":"login",)" +
                R"("urls":[],"username":null,"card_brand":null,"card_last4":null,)" +
                R"("card_exp_month":null,"card_exp_year":null})");
  EXPECT_EQ(json[1].dump(),
            R"({"id":")" + key + R"(c","name":"Mail card","item_type":"card",)" +
                R"("urls":[],"username":null,"card_brand":"Visa",)" +
                R"("card_last4":"1234","card_exp_month":"07","card_exp_year":"2030"})");
  EXPECT_EQ(json[2].dump(), R"({"id":")" + key + R"(n","name":"Mail card 2","item_type":"card",)" +
                                R"("urls":["https://a.example","b.example"],"username":"bob",)" +
                                R"("card_brand":"Amex","card_last4":null,"card_exp_month":null,)" +
                                R"("card_exp_year":null})");
  // Secrets never reach a result.
  EXPECT_EQ(json.dump().find("999"), std::string::npos);
  EXPECT_EQ(to_json(std::vector<VaultSearchResult>{}).dump(), "[]");
}

}  // namespace
}  // namespace vantle
