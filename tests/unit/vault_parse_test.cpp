#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "core/secret_string.h"
#include "support/lookup_secret.h"
#include "vault/cache_scope.h"
#include "vault/item_list_parser.h"
#include "vault/vault_cache.h"
#include "vault/vault_state.h"

namespace vantle {
namespace {

Result<std::vector<ListedItem>> parse(std::string_view output) {
  return parse_item_list(SecretString(output));
}

std::vector<ListedItem> parse_ok(std::string_view output) {
  auto parsed = parse(output);
  EXPECT_TRUE(parsed.has_value()) << output << "\n" << parsed.error().message;
  return parsed ? std::move(*parsed) : std::vector<ListedItem>{};
}

std::optional<std::string> text(const std::optional<std::string>& value) { return value; }
std::optional<std::string> text(const std::optional<SecretString>& value) {
  if (!value) return std::nullopt;
  return std::string(value->view());
}

enum class Field {
  name,
  item_type,
  urls,
  username,
  password,
  totp,
  card_brand,
  card_number,
  card_exp_month,
  card_exp_year,
  card_code,
  card_holder,
};

// One field of a parsed item as text; URLs joined by "|".
std::optional<std::string> field_of(const ListedItem& item, Field field) {
  switch (field) {
    case Field::name:
      return item.name;
    case Field::item_type:
      return item.item_type;
    case Field::urls: {
      std::string joined;
      for (std::size_t i = 0; i < item.urls.size(); ++i)
        joined += (i > 0 ? "|" : "") + item.urls[i];
      return joined;
    }
    case Field::username:
      return text(item.username);
    case Field::password:
      return text(item.password);
    case Field::totp:
      return text(item.totp);
    case Field::card_brand:
      return text(item.card_brand);
    case Field::card_number:
      return text(item.card_number);
    case Field::card_exp_month:
      return text(item.card_exp_month);
    case Field::card_exp_year:
      return text(item.card_exp_year);
    case Field::card_code:
      return text(item.card_code);
    case Field::card_holder:
      return text(item.card_holder);
  }
  return std::nullopt;
}

TEST(VaultParse, MemberTypeRules) {
  struct Case {
    const char* name;
    std::string item;  // the members after "id", inside one item object
    Field field;
    std::optional<std::string> expected;
  };
  const auto none = std::nullopt;
  const Case cases[] = {
      // name
      {"string name kept untrimmed", R"("name":"  Mail ")", Field::name, "  Mail "},
      {"numeric name", R"("name":42)", Field::name, "Untitled"},
      {"null name", R"("name":null)", Field::name, "Untitled"},
      {"missing name", R"("x":1)", Field::name, "Untitled"},
      {"last duplicate name wins", R"("name":"a","name":"b")", Field::name, "b"},
      {"non-string duplicate name wins", R"("name":"a","name":[])", Field::name, "Untitled"},
      // type
      {"type 1", R"("type":1)", Field::item_type, "login"},
      {"type \"1\"", R"("type":"1")", Field::item_type, "login"},
      {"type login", R"("type":"login")", Field::item_type, "login"},
      {"type 2", R"("type":2)", Field::item_type, "secure_note"},
      {"type \"2\"", R"("type":"2")", Field::item_type, "secure_note"},
      {"type NOTE with blanks", R"("type":" NOTE\t")", Field::item_type, "secure_note"},
      {"type SECURE_NOTE", R"("type":"SECURE_NOTE")", Field::item_type, "secure_note"},
      {"type 3", R"("type":3)", Field::item_type, "card"},
      {"type Card", R"("type":"Card")", Field::item_type, "card"},
      {"type 4", R"("type":4)", Field::item_type, "identity"},
      {"type identity", R"("type":"identity")", Field::item_type, "identity"},
      {"type 2.0", R"("type":2.0)", Field::item_type, "unknown"},
      {"type 5", R"("type":5)", Field::item_type, "unknown"},
      {"type 0", R"("type":0)", Field::item_type, "unknown"},
      {"type -1", R"("type":-1)", Field::item_type, "unknown"},
      {"type 1e0", R"("type":1e0)", Field::item_type, "unknown"},
      {"type other word", R"("type":"secure note")", Field::item_type, "unknown"},
      {"type \"01\"", R"("type":"01")", Field::item_type, "unknown"},
      {"type true", R"("type":true)", Field::item_type, "unknown"},
      {"type object", R"("type":{"v":1})", Field::item_type, "unknown"},
      {"type null", R"("type":null)", Field::item_type, "unknown"},
      {"type missing", R"("name":"x")", Field::item_type, "unknown"},
      // login
      {"username untrimmed", R"("login":{"username":" bob "})", Field::username, " bob "},
      {"password untrimmed", R"("login":{"password":" pw "})", Field::password, " pw "},
      {"empty password kept for now", R"("login":{"password":""})", Field::password, ""},
      {"totp", R"("login":{"totp":"otpauth://totp/x?secret=AB"})", Field::totp,
       "otpauth://totp/x?secret=AB"},
      {"numeric username", R"("login":{"username":7})", Field::username, none},
      {"null password", R"("login":{"password":null})", Field::password, none},
      {"object totp", R"("login":{"totp":{"s":"x"}})", Field::totp, none},
      {"login as array", R"("login":[{"password":"x"}])", Field::password, none},
      {"login as string", R"("login":"x")", Field::username, none},
      {"login at top of item only", R"("fields":{"login":{"password":"x"}})", Field::password,
       none},
      {"last duplicate login wins", R"("login":{"password":"x"},"login":{"username":"u"})",
       Field::password, none},
      // uris
      {"uris kept in order, untrimmed, blank kept",
       R"("login":{"uris":[{"uri":" a "},{"uri":""},{},"s",7,null,{"uri":5},{"match":null,"uri":"b"}]})",
       Field::urls, " a ||b"},
      {"uris as object", R"("login":{"uris":{"uri":"a"}})", Field::urls, ""},
      {"uris as string", R"("login":{"uris":"a"})", Field::urls, ""},
      {"nested arrays are not elements", R"("login":{"uris":[[{"uri":"a"}],{"uri":"b"}]})",
       Field::urls, "b"},
      {"last duplicate uri wins", R"("login":{"uris":[{"uri":"a","uri":"b"}]})", Field::urls, "b"},
      {"uri of wrong type after a string", R"("login":{"uris":[{"uri":"a","uri":1}]})", Field::urls,
       ""},
      {"uris outside login ignored", R"("uris":[{"uri":"a"}],"login":{})", Field::urls, ""},
      // card
      {"brand trimmed", R"("card":{"brand":" Visa "})", Field::card_brand, "Visa"},
      {"blank number absent", R"("card":{"number":"   "})", Field::card_number, none},
      {"number trimmed", R"("card":{"number":" 4111 1111 "})", Field::card_number, "4111 1111"},
      {"expMonth first", R"("card":{"expMonth":"12","exp_month":"07"})", Field::card_exp_month,
       "12"},
      {"empty expMonth falls back", R"("card":{"expMonth":"","exp_month":"07"})",
       Field::card_exp_month, "07"},
      {"blank expMonth falls back", R"("card":{"expMonth":" \u00A0","exp_month":" 07 "})",
       Field::card_exp_month, "07"},
      {"numeric expMonth without fallback", R"("card":{"expMonth":7})", Field::card_exp_month,
       none},
      {"numeric expMonth falls back", R"("card":{"expMonth":7,"exp_month":"07"})",
       Field::card_exp_month, "07"},
      {"both exp months blank", R"("card":{"expMonth":" ","exp_month":""})", Field::card_exp_month,
       none},
      {"expYear", R"("card":{"expYear":" 2031 "})", Field::card_exp_year, "2031"},
      {"exp_year fallback", R"("card":{"expYear":null,"exp_year":"31"})", Field::card_exp_year,
       "31"},
      {"code before cvv", R"("card":{"code":"999","cvv":"123"})", Field::card_code, "999"},
      {"cvv only", R"("card":{"cvv":" 123 "})", Field::card_code, "123"},
      {"cardholderName first", R"("card":{"cardholderName":"A B","cardholder":"C"})",
       Field::card_holder, "A B"},
      {"blank cardholderName falls back", R"("card":{"cardholderName":"","cardholder":"C D"})",
       Field::card_holder, "C D"},
      {"card as array", R"("card":[{"number":"4111"}])", Field::card_number, none},
      {"card as string", R"("card":"4111")", Field::card_number, none},
      {"card members inside login ignored", R"("login":{"number":"4111"})", Field::card_number,
       none},
  };
  for (const auto& c : cases) {
    const std::string listing = std::string(R"([{"id":"i",)") + c.item + "}]";
    const auto items = parse_ok(listing);
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(field_of(items[0], c.field), c.expected) << c.name;
  }
}

TEST(VaultParse, KeepsOnlyObjectsWithANonEmptyStringId) {
  const auto items = parse_ok(R"([
    {"id":""}, {"name":"no id"}, {"id":5}, {"id":null}, {"id":["a"]},
    "text", 42, null, true, [{"id":"nested"}],
    {"id":"  "},
    {"id":"second","name":"B"},
    {"id":"a","fields":[{"id":"inner","name":"Inner"}],"name":"A"},
    {"id":"x","id":""},
    {"id":"","id":"late"}
  ])");
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"  ", "second", "a", "late"}));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].name, "A");
}

TEST(VaultParse, WholeOutputThatIsNotAListIsEmpty) {
  const char* outputs[] = {"[]", "{}",   R"({"id":"a","name":"object"})", R"("text")",
                           "42", "null", R"({"data":[{"id":"a"}]})"};
  for (const char* output : outputs) {
    auto parsed = parse(output);
    ASSERT_TRUE(parsed.has_value()) << output;
    EXPECT_TRUE(parsed->empty()) << output;
  }
}

TEST(VaultParse, BlankOutputIsInvalidOutput) {
  for (const char* output : {"", " \n\t "}) {
    auto parsed = parse(output);
    ASSERT_FALSE(parsed.has_value()) << output;
    EXPECT_EQ(parsed.error().kind, ErrorKind::invalid_output);
    EXPECT_EQ(parsed.error().message, "bw list items returned empty output");
  }
}

TEST(VaultParse, OutputThatIsNotJsonIsInvalidOutput) {
  const char* outputs[] = {
      "not json",   "[", "[{\"id\":\"a\"}", "[1,]", "[] []", "[]x", "{\"id\" \"a\"}",
      "[\"\xFF\"]",  // bytes that are not UTF-8 inside a string
      "[1e999]",
  };
  const std::string prefix = "bw list items returned invalid JSON: ";
  for (const char* output : outputs) {
    auto parsed = parse(output);
    ASSERT_FALSE(parsed.has_value()) << output;
    EXPECT_EQ(parsed.error().kind, ErrorKind::invalid_output) << output;
    EXPECT_TRUE(parsed.error().message.starts_with(prefix)) << parsed.error().message;
    EXPECT_GT(parsed.error().message.size(), prefix.size()) << output;
  }
}

TEST(VaultParse, FaultDescriptionNeverQuotesTheVault) {
  struct Case {
    const char* name;
    std::string output;
  };
  const Case cases[] = {
      {"cut inside a password", R"([{"id":"a","login":{"password":"hunter2-topsecret)"},
      {"control character in a password",
       std::string(R"([{"id":"a","login":{"password":"hunter2-)") + "\x01" + R"(topsecret"}}])"},
      {"bad escape in a password", R"([{"id":"a","login":{"password":"hunter2-topsecret\q"}}])"},
      {"bare word as a password", R"([{"id":"a","login":{"password":hunter2-topsecret}}])"},
      {"number overflow", R"([{"id":"a","type":1e999, "login":{"password":"hunter2-topsecret"}}])"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.output);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().message.find("hunter"), std::string::npos)
        << c.name << ": " << parsed.error().message;
    EXPECT_EQ(parsed.error().message.find("topsecret"), std::string::npos)
        << c.name << ": " << parsed.error().message;
    EXPECT_EQ(parsed.error().message.find("1e999"), std::string::npos)
        << c.name << ": " << parsed.error().message;
  }
  // The position is still reported.
  EXPECT_NE(parse("[1,]").error().message.find("at byte 4"), std::string::npos)
      << parse("[1,]").error().message;
}

TEST(VaultParse, ReadsTheListingsOfBothBwGenerations) {
  // Recent bw omits null members; older releases print them and add "match".
  const auto recent = parse_ok(
      R"([{"type":1,"name":"Bank","favorite":false,"reprompt":0,"id":"c7b4","collectionIds":[],"object":"item","fields":[],"login":{"uris":[],"fido2Credentials":[],"username":"bob@example.com","password":"päss \"quoted\"","passwordRevisionDate":null},"passwordHistory":[],"attachments":[]},)"
      R"({"type":1,"name":"Example","id":"8a8b","notes":"a note","login":{"uris":[{"uri":"https://example.com/login"}],"username":"alice","password":"s3cret!","totp":"JBSWY3DPEHPK3PXP"}}])");
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(text(recent[0].password), "päss \"quoted\"");
  EXPECT_EQ(recent[0].item_type, "login");
  EXPECT_TRUE(recent[0].urls.empty());
  EXPECT_EQ(recent[1].urls, std::vector<std::string>{"https://example.com/login"});
  EXPECT_EQ(text(recent[1].totp), "JBSWY3DPEHPK3PXP");

  const auto older = parse_ok(
      R"([{"passwordHistory":null,"deletedDate":null,"object":"item","id":"c69c","organizationId":null,"type":1,"name":"Bank","notes":null,)"
      R"("login":{"uris":[{"match":null,"uri":"https://bank.example"}],"username":"bob@example.com","password":"pw","totp":null},"card":null},)"
      R"({"id":"d1","type":3,"name":"Visa","login":null,"card":{"cardholderName":"Bob","brand":"Visa","number":"4111111111111111","expMonth":"7","expYear":"2030","code":"123"}}])");
  ASSERT_EQ(older.size(), 2u);
  EXPECT_EQ(older[0].urls, std::vector<std::string>{"https://bank.example"});
  EXPECT_EQ(older[0].totp, std::nullopt);
  EXPECT_EQ(older[1].item_type, "card");
  EXPECT_EQ(text(older[1].card_number), "4111111111111111");
  EXPECT_EQ(text(older[1].card_holder), "Bob");
  EXPECT_EQ(older[1].username, std::nullopt);
}

// --- the cache built from parsed items ---

const CacheScope kScope = bitwarden_scope("alice@example.com", "https://vault.example.com");
const std::string kPrefix = "bitwarden::alice@example.com::https://vault.example.com::";

ScopeCache build(std::string_view listing) { return build_scope_cache(kScope, parse_ok(listing)); }

TEST(VaultScope, NormalizesEachPart) {
  struct Case {
    const char* name;
    std::optional<std::string_view> value;
    std::string expected;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "fallback"},
      {"empty", "", "fallback"},
      {"Unicode blanks only", " \u00A0\u3000 ", "fallback"},
      {"e-mail lower-cased", " Alice@Example.COM ", "alice@example.com"},
      {"address keeps its punctuation", "https://vault.example.com:8443/",
       "https://vault.example.com:8443/"},
      {"inner separators become one underscore", "My  Server (EU)", "my_server_eu"},
      {"separators only give an empty part", "???", ""},
      {"non-ASCII letters are separators", "Jos\u00E9 M", "jos_m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_scope_part(c.value, "fallback"), c.expected) << c.name;
  }

  const CacheScope unknown = bitwarden_scope(std::nullopt, std::nullopt);
  EXPECT_EQ(item_key(unknown, "abc"), "bitwarden::unknown-account::default-server::abc");
  EXPECT_EQ(item_key(bitwarden_scope("  ", "\t"), "abc"),
            "bitwarden::unknown-account::default-server::abc");
}

TEST(VaultCache, BuildsTrimmedDefaultedRecords) {
  const ScopeCache cache = build(R"([
    {"id":"  l1 ","name":"  Mail ","type":"login",
     "login":{"username":"  Alice@Example.com ","password":" pw ","totp":" otpauth://totp/x?secret=AB ",
              "uris":[{"uri":" https://Mail.example.com/In "},{"uri":"   "},{},{"uri":"b.example"}]}},
    {"id":"n1","name":"   ","type":" "},
    {"id":"c1","name":"Visa","type":3,
     "card":{"brand":" Visa ","number":"4111 1111 1111 1234","expMonth":" 07","expYear":"2030 ",
             "cvv":"321","cardholder":" Bob B "}},
    {"id":"   ","name":"blank id"}
  ])");
  ASSERT_EQ(cache.items.size(), 3u);
  ASSERT_EQ(cache.secrets.size(), 3u);

  const CachedItem& login = cache.items[0];
  EXPECT_EQ(login.key, kPrefix + "l1");
  EXPECT_EQ(login.name, "Mail");
  EXPECT_EQ(login.item_type, "login");
  EXPECT_EQ(login.urls, (std::vector<std::string>{"https://Mail.example.com/In", "b.example"}));
  EXPECT_EQ(login.name_search, "mail");
  EXPECT_EQ(login.urls_search, "https://mail.example.com/in b.example");
  EXPECT_EQ(login.username_search, "alice@example.com");
  EXPECT_EQ(login.username, "Alice@Example.com");
  EXPECT_EQ(login.card_last4, std::nullopt);

  const ItemSecrets& login_secrets = cache.secrets.at(kPrefix + "l1");
  EXPECT_EQ(text(login_secrets.username), "Alice@Example.com");
  EXPECT_EQ(text(login_secrets.password), "pw");
  EXPECT_EQ(text(login_secrets.totp), "otpauth://totp/x?secret=AB");
  EXPECT_EQ(text(login_secrets.url), "https://Mail.example.com/In");
  EXPECT_EQ(login_secrets.card_number, std::nullopt);

  const CachedItem& blank = cache.items[1];
  EXPECT_EQ(blank.name, "Untitled");
  EXPECT_EQ(blank.item_type, "unknown");
  EXPECT_TRUE(blank.urls.empty());
  EXPECT_EQ(blank.urls_search, "");
  EXPECT_EQ(blank.username_search, "");
  EXPECT_EQ(blank.username, std::nullopt);
  EXPECT_EQ(cache.secrets.at(kPrefix + "n1").url, std::nullopt);

  const CachedItem& card = cache.items[2];
  EXPECT_EQ(card.item_type, "card");
  EXPECT_EQ(card.card_brand, "Visa");
  EXPECT_EQ(card.card_last4, "1234");
  EXPECT_EQ(card.card_exp_month, "07");
  EXPECT_EQ(card.card_exp_year, "2030");
  const ItemSecrets& card_secrets = cache.secrets.at(kPrefix + "c1");
  EXPECT_EQ(text(card_secrets.card_number), "4111 1111 1111 1234");
  EXPECT_EQ(text(card_secrets.card_code), "321");
  EXPECT_EQ(text(card_secrets.card_holder), "Bob B");
  EXPECT_EQ(text(card_secrets.card_brand), "Visa");
  EXPECT_EQ(text(card_secrets.card_exp_month), "07");
  EXPECT_EQ(text(card_secrets.card_exp_year), "2030");
  EXPECT_EQ(card_secrets.password, std::nullopt);
}

TEST(VaultCache, BlankSecretsAreAbsent) {
  const ScopeCache cache = build(R"([{"id":"a","login":{"username":" ","password":" \u2003 ",
                                      "totp":"","uris":[{"uri":"  "}]}}])");
  const ItemSecrets& secrets = cache.secrets.at(kPrefix + "a");
  EXPECT_EQ(secrets.username, std::nullopt);
  EXPECT_EQ(secrets.password, std::nullopt);
  EXPECT_EQ(secrets.totp, std::nullopt);
  EXPECT_EQ(secrets.url, std::nullopt);
  EXPECT_EQ(cache.items[0].username, std::nullopt);
  EXPECT_TRUE(cache.items[0].urls.empty());
}

TEST(VaultCache, CardLastFourTakesTheLastFourDigits) {
  struct Case {
    const char* name;
    std::string_view number;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"four groups", "4111 1111 1111 1234", "1234"},
      {"dashes and a trailing letter", "4111-1111-1111-9876x", "9876"},
      {"exactly four", "0042", "0042"},
      {"digits spread between other characters", "1a2b3c4d", "1234"},
      {"three digits", "1-2 3", std::nullopt},
      {"no digits", "abcd", std::nullopt},
      {"empty", "", std::nullopt},
      {"non-ASCII digits do not count", "12\u0663\u0664", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(card_last4(c.number), c.expected) << c.name;

  const ScopeCache cache = build(R"([{"id":"a","card":{"number":"   "}}])");
  EXPECT_EQ(cache.items[0].card_last4, std::nullopt);
  EXPECT_EQ(cache.secrets.at(kPrefix + "a").card_number, std::nullopt);
}

TEST(VaultCache, RepeatedIdKeepsBothEntriesAndTheLaterSecrets) {
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  const std::size_t count = vault.with([](VaultState& state) {
    return replace_scope(state, kScope,
                         parse_ok(R"([{"id":"d","name":"First","login":{"password":"one"}},
                                      {"id":"d","name":"Second","login":{"password":"two"}}])"),
                         100);
  });
  EXPECT_EQ(count, 2u);
  vault.with([](VaultState& state) {
    ASSERT_EQ(state.items.size(), 2u);
    EXPECT_EQ(state.items[0].key, state.items[1].key);
    EXPECT_EQ(state.items[1].name, "Second");
    EXPECT_EQ(state.secrets.size(), 1u);
  });
  EXPECT_EQ(text(lookup_secret(vault, kPrefix + "d", SecretField::password)), "two");
}

TEST(VaultCache, ScopesAreReplacedOneAtATimeAndClearedTogether) {
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  EXPECT_EQ(read_last_sync(vault), std::nullopt);
  const CacheScope other = bitwarden_scope("bob@example.com", std::nullopt);

  vault.with([&](VaultState& state) {
    EXPECT_EQ(replace_scope(state, kScope,
                            parse_ok(R"([{"id":"a","login":{"password":"pa"}},{"id":"b"}])"), 100),
              2u);
    EXPECT_EQ(
        replace_scope(state, other, parse_ok(R"([{"id":"a","login":{"password":"pb"}}])"), 200),
        1u);
  });
  EXPECT_EQ(read_last_sync(vault), 200u);
  EXPECT_EQ(text(lookup_secret(vault, kPrefix + "a", SecretField::password)), "pa");
  EXPECT_EQ(text(lookup_secret(vault, "bitwarden::bob@example.com::default-server::a",
                               SecretField::password)),
            "pb");
  vault.with([](VaultState& state) { EXPECT_EQ(state.items.size(), 3u); });

  // Reloading the first scope with an empty listing empties only that scope.
  vault.with([&](VaultState& state) {
    EXPECT_EQ(replace_scope(state, kScope, parse_ok("[]"), 300), 0u);
    ASSERT_EQ(state.items.size(), 1u);
    EXPECT_EQ(state.items[0].key, "bitwarden::bob@example.com::default-server::a");
    EXPECT_EQ(state.secrets.size(), 1u);
  });
  EXPECT_EQ(read_last_sync(vault), 300u);
  EXPECT_EQ(lookup_secret(vault, kPrefix + "a", SecretField::password), std::nullopt);

  clear_vault_cache(vault, 0);
  EXPECT_EQ(read_last_sync(vault), std::nullopt);
  vault.with([](VaultState& state) {
    EXPECT_TRUE(state.items.empty());
    EXPECT_TRUE(state.secrets.empty());
    EXPECT_TRUE(state.scopes.empty());
  });
  EXPECT_EQ(
      lookup_secret(vault, "bitwarden::bob@example.com::default-server::a", SecretField::password),
      std::nullopt);
}

TEST(VaultLookup, FindsOneFieldByTheExactKey) {
  Guarded<VaultState> vault{std::string(VAULT_LOCK_POISONED)};
  vault.with([](VaultState& state) {
    replace_scope(state, kScope, parse_ok(R"([
      {"id":"login","login":{"username":" alice ","totp":" otpauth://totp/a?secret=JBSW ",
                             "uris":[{"uri":" https://one.example "},{"uri":"https://two.example"}]}},
      {"id":"card","card":{"cvv":"123","cardholderName":"Bob","number":"4111"}}
    ])"),
                  1);
  });
  struct Case {
    const char* name;
    std::string key;
    SecretField field;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"username trimmed", kPrefix + "login", SecretField::username, "alice"},
      {"first URL only", kPrefix + "login", SecretField::url, "https://one.example"},
      {"TOTP source text itself", kPrefix + "login", SecretField::totp,
       "otpauth://totp/a?secret=JBSW"},
      {"login has no password", kPrefix + "login", SecretField::password, std::nullopt},
      {"login has no card number", kPrefix + "login", SecretField::card_number, std::nullopt},
      {"card code read from cvv", kPrefix + "card", SecretField::card_code, "123"},
      {"card holder", kPrefix + "card", SecretField::card_holder, "Bob"},
      {"card number", kPrefix + "card", SecretField::card_number, "4111"},
      {"card has no username", kPrefix + "card", SecretField::username, std::nullopt},
      {"card has no URL", kPrefix + "card", SecretField::url, std::nullopt},
      {"key with a blank appended", kPrefix + "card ", SecretField::card_code, std::nullopt},
      {"key in other case", "BITWARDEN::alice@example.com::https://vault.example.com::card",
       SecretField::card_code, std::nullopt},
      {"bare id", "card", SecretField::card_code, std::nullopt},
      {"never loaded", kPrefix + "other", SecretField::password, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(lookup_secret(vault, c.key, c.field)), c.expected) << c.name;
  }
  vault.with([](VaultState& state) {
    EXPECT_NE(find_item_secrets(state, kPrefix + "card"), nullptr);
    EXPECT_EQ(find_item_secrets(state, kPrefix + "car"), nullptr);
  });
}

}  // namespace
}  // namespace vantle
