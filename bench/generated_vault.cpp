/*
 * Builds a made-up vault listing as JSON text and loads it into vaults that the benchmarks share.
 * generated_item_listing passes one Random by reference through the item builders; each returns a
 * sort key and a finished JSON object, and the objects are sorted and joined into one array.
 * Because all draws come from that one stream, adding or removing one shifts everything generated
 * after it. The JSON is assembled by hand: append_member leaves a trailing comma, so the last
 * member of an object must be written without it. loaded_vault parses and caches a listing once
 * per size.
 */
#include "generated_vault.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "core/secret_string.h"
#include "core/text.h"
#include "vault/item_list_parser.h"
#include "vault/vault_cache.h"

namespace vantle::bench {
namespace {

// splitmix64: tiny, and unlike the standard distributions it gives the same
// sequence with every standard library.
class Random {
 public:
  // The seed is the whole state, so two objects built from the same seed give the same sequence;
  // zero works as well as any other seed.
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // The state moves on by a fixed odd step and wraps modulo 2^64, which is well defined for
  // unsigned integers. The mixing below works on a copy, so the state itself stays a plain
  // counter.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1. The bound must not be zero, since the remainder would be undefined.
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
  // Both ends are included: between(14, 32) is 14 + below(19), so 14 to 32. Needs low <= high, or
  // the unsigned subtraction wraps.
  std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
  // True for `chance` of the 100 equally wanted outcomes: percent(8) holds for draws 0 to 7,
  // percent(0) never, percent(100) always. It uses up one draw whatever the answer.
  bool percent(std::size_t chance) { return below(100) < chance; }

  // Returns a reference into the array rather than a copy, so the array must outlive the result.
  // The tables below are constants with static storage, which lets login_item keep a pointer to
  // the picked Brand.
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& choices) {
    return choices[below(N)];
  }

 private:
  std::uint64_t state_;
};

struct Brand {
  std::string_view name;
  std::string_view domain;
  std::string_view app;  // the Android package part, for androidapp:// URLs
};

// The stated size must match the number of rows: missing rows would be filled with empty strings,
// which pick could then return as a brand without a name or domain. The same holds for the tables
// that follow.
constexpr std::array<Brand, 60> BRANDS = {{
    {"GitHub", "github.com", "github"},
    {"Google", "google.com", "google"},
    {"Amazon", "amazon.com", "amazon"},
    {"Amazon.de", "amazon.de", "amazon"},
    {"PayPal", "paypal.com", "paypal"},
    {"Netflix", "netflix.com", "netflix"},
    {"Spotify", "spotify.com", "spotify"},
    {"Microsoft", "live.com", "microsoft"},
    {"Apple ID", "appleid.apple.com", "apple"},
    {"Dropbox", "dropbox.com", "dropbox"},
    {"Slack", "slack.com", "slack"},
    {"GitLab", "gitlab.com", "gitlab"},
    {"Atlassian", "id.atlassian.com", "atlassian"},
    {"Twitter", "x.com", "twitter"},
    {"Facebook", "facebook.com", "facebook"},
    {"Instagram", "instagram.com", "instagram"},
    {"LinkedIn", "linkedin.com", "linkedin"},
    {"Reddit", "reddit.com", "reddit"},
    {"Steam", "store.steampowered.com", "valvesoftware"},
    {"Discord", "discord.com", "discord"},
    {"Zoom", "zoom.us", "zoom"},
    {"Adobe", "adobe.com", "adobe"},
    {"eBay", "ebay.com", "ebay"},
    {"Booking.com", "booking.com", "booking"},
    {"Airbnb", "airbnb.com", "airbnb"},
    {"Uber", "uber.com", "ubercab"},
    {"Revolut", "revolut.com", "revolut"},
    {"N26", "n26.com", "n26"},
    {"ING", "banking.ing.de", "ing"},
    {"Deutsche Bahn", "bahn.de", "db"},
    {"Lufthansa", "lufthansa.com", "lufthansa"},
    {"DHL", "dhl.de", "dhl"},
    {"Vodafone", "vodafone.de", "vodafone"},
    {"Telekom", "telekom.de", "telekom"},
    {"Proton Mail", "account.proton.me", "proton"},
    {"Fastmail", "fastmail.com", "fastmail"},
    {"Cloudflare", "dash.cloudflare.com", "cloudflare"},
    {"DigitalOcean", "cloud.digitalocean.com", "digitalocean"},
    {"Hetzner", "accounts.hetzner.com", "hetzner"},
    {"npm", "npmjs.com", "npm"},
    {"Docker Hub", "hub.docker.com", "docker"},
    {"Stack Overflow", "stackoverflow.com", "stackexchange"},
    {"Wikipedia", "en.wikipedia.org", "wikipedia"},
    {"Mozilla", "accounts.firefox.com", "mozilla"},
    {"Crédit Agricole", "credit-agricole.fr", "creditagricole"},
    {"Société Générale", "particuliers.sg.fr", "societegenerale"},
    {"Sparkasse Köln Bonn", "sparkasse-koelnbonn.de", "sparkasse"},
    {"Müller Drogerie", "mueller.de", "mueller"},
    {"Żabka", "zabka.pl", "zabka"},
    {"Allegro", "allegro.pl", "allegro"},
    {"Mercado Libre", "mercadolibre.com", "mercadolibre"},
    {"Яндекс", "passport.yandex.ru", "yandex"},
    {"Почта России", "pochta.ru", "pochta"},
    {"楽天市場", "rakuten.co.jp", "rakuten"},
    {"Nintendo", "accounts.nintendo.com", "nintendo"},
    {"Twitch", "twitch.tv", "twitch"},
    {"Etsy", "etsy.com", "etsy"},
    {"IKEA Family", "ikea.com", "ikea"},
    {"Zalando", "zalando.de", "zalando"},
    {"Øresundståg", "oresundstag.se", "oresundstag"},
}};

// Logins not tied to a well-known site: routers, self-hosted tools, offices.
constexpr std::array<std::string_view, 36> PLAIN_LOGINS = {
    "Home Router",    "Wi-Fi Guest",
    "Office Printer", "NAS admin",
    "Pi-hole",        "Grafana",
    "Jenkins CI",     "VPN",
    "School portal",  "Gym membership",
    "Electricity",    "Water utility",
    "Tax office",     "Health insurance",
    "Pension fund",   "Landlord portal",
    "Kita app",       "Library card",
    "Car insurance",  "Parking app",
    "Mobile carrier", "Internet provider",
    "Dentist",        "Fritz!Box",
    "Synology DSM",   "Proxmox",
    "Bitbucket",      "Kubernetes dashboard",
    "Webmail",        "Forum",
    "Photo backup",   "Bürgerportal",
    "Elster Steuer",  "Crèche inscription",
    "Nextcloud",      "Home Assistant",
};

// The repeated empty entries are weights: 5 of the 14 are empty, so about 36% of login names keep
// their base name unchanged.
constexpr std::array<std::string_view, 14> QUALIFIERS = {
    "",         "",   "",     "",        "",          " (work)",   " (personal)",
    " - admin", " 2", " old", " Family", " Business", " – privat", " API",
};

constexpr std::array<std::string_view, 16> NOTE_NAMES = {
    "Recovery codes", "Wi-Fi password",   "Server SSH keys",    "Alarm code",
    "Passport notes", "Software licence", "Notizen Umzug",      "Garage door code",
    "Bike lock",      "Insurance policy", "Safe combination",   "Seed phrase (cold)",
    "Mémo impôts",    "Router config",    "Vaccination record", "Locker number",
};

constexpr std::array<std::string_view, 8> CARD_NAMES = {
    "Visa",        "Mastercard Gold", "Amex Business", "Debit card",
    "Carte Bleue", "Kreditkarte",     "Travel card",   "Virtual card",
};

constexpr std::array<std::string_view, 6> CARD_BRANDS = {
    "Visa", "Mastercard", "Amex", "Discover", "Maestro", "Other",
};

constexpr std::array<std::string_view, 6> IDENTITY_NAMES = {
    "Personal", "Passport", "Work identity", "Identité", "Führerschein", "Kids",
};

constexpr std::array<std::string_view, 18> FIRST_NAMES = {
    "Anna", "Jürgen", "Zoë",  "José", "Ming",  "Olga",  "Søren", "Ana",   "Łukasz",
    "Emma", "Noah",   "Liam", "Mia",  "Sofia", "Lucas", "Chloé", "Mateo", "Aiko",
};

constexpr std::array<std::string_view, 15> LAST_NAMES = {
    "Müller", "Smith",   "García", "Nguyen", "Kowalski", "O'Brien", "Dubois", "Rossi",
    "Tanaka", "Ivanova", "Jensen", "Silva",  "Schmidt",  "Brown",   "Novák",
};

// ASCII spellings for handles and addresses.
constexpr std::array<std::string_view, 12> HANDLE_PARTS = {
    "anna",  "juergen", "zoe",  "jose", "ming", "olga",
    "soren", "lukasz",  "emma", "noah", "mia",  "lucas",
};

constexpr std::array<std::string_view, 8> MAIL_DOMAINS = {
    "gmail.com", "outlook.com", "posteo.de", "proton.me",
    "web.de",    "yahoo.fr",    "gmx.net",   "example.org",
};

// The vault owner's own addresses, which most logins use.
constexpr std::array<std::string_view, 4> OWNER_ADDRESSES = {
    "anna.mueller@gmail.com",
    "anna.mueller+shopping@gmail.com",
    "a.mueller@acme-corp.example",
    "anna@mueller-family.example",
};

constexpr std::array<std::string_view, 24> NOTE_WORDS = {
    "account",  "backup", "call",    "support", "if",       "locked", "use",   "the",
    "second",   "device", "PIN",     "changed", "after",    "move",   "ask",   "Jürgen",
    "contract", "number", "expires", "renew",   "annually", "café",   "login", "code",
};

// Exactly 32 characters, matching the below(32) that indexes it in base32_secret.
constexpr std::string_view BASE32_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// A JSON string literal, escaped the way JSON.stringify escapes.
void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 text would be
        // negative there, compare below 0x20 and be escaped one by one. As unsigned values they
        // are 0x80 or more and are copied through unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out.append(escaped);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// `"name":"text"` followed by a comma.
void append_member(std::string& out, std::string_view name, std::string_view text) {
  append_json_string(out, name);
  out.push_back(':');
  append_json_string(out, text);
  out.push_back(',');
}

// Writes 32 hex digits in the 8-4-4-4-12 layout, in lower case.
std::string uuid(Random& random) {
  constexpr std::string_view hex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    // Here i counts hex digits, not characters written, so the hyphens go in front of digits 8,
    // 12, 16 and 20 and the result is 36 characters long. Digit 12 is the fixed 4 of a random uuid
    // and uses no draw.
    if (i == 8 || i == 12 || i == 16 || i == 20) id.push_back('-');
    id.push_back(i == 12 ? '4' : hex[random.below(16)]);
  }
  return id;
}

// An ISO 8601 time in UTC with milliseconds, in the years 2018 to 2026. Days stop at 28 so that
// every month has the day drawn. The text is 24 characters, well within the buffer.
std::string timestamp(Random& random) {
  char text[32];
  std::snprintf(text, sizeof text, "20%02zu-%02zu-%02zuT%02zu:%02zu:%02zu.%03zuZ",
                random.between(18, 26), random.between(1, 12), random.between(1, 28),
                random.below(24), random.below(60), random.below(60), random.below(1000));
  return text;
}

// Gives 14 to 32 ASCII characters. The set leaves out look-alikes such as l, I, O, 0 and 1, and
// includes the quote and the backslash, so the listing also contains escapes that the parser must
// undo.
std::string password(Random& random) {
  constexpr std::string_view characters =
      "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#$%&*+-=?@^_~\"\\/.,;:";
  std::string text;
  const std::size_t length = random.between(14, 32);
  for (std::size_t i = 0; i < length; ++i)
    text.push_back(characters[random.below(characters.size())]);
  // Added after the drawn length, as whole UTF-8 characters; the set above is indexed byte by byte
  // and so has to stay ASCII.
  if (random.percent(3)) text.append("ä€");  // some people do
  return text;
}

// Writes no padding. The callers ask for 16 or 32 characters, which at 5 bits each are 10 or 20
// whole bytes, so none is needed.
std::string base32_secret(Random& random, std::size_t length) {
  std::string secret;
  for (std::size_t i = 0; i < length; ++i) secret.push_back(BASE32_ALPHABET[random.below(32)]);
  return secret;
}

// What sites hand out: mostly a bare base32 secret (sometimes as printed on
// the setup page, lower case in groups of four), some otpauth addresses, the
// odd steam one.
std::string totp_source(Random& random, std::string_view issuer, std::string_view account) {
  // One draw picks the form: 0 and 1 give a steam address (2%), 2 to 13 an otpauth address (12%),
  // and the remaining 86% a bare secret.
  const std::size_t kind = random.below(100);
  if (kind < 2) return "steam://" + base32_secret(random, 32);
  if (kind < 14) {
    std::string encoded_account;
    // Of the characters that username can produce, only @ and + are percent-encoded; letters,
    // digits, dots and hyphens can stand as they are.
    for (const char c : account) {
      if (c == '@') {
        encoded_account.append("%40");
      } else if (c == '+') {
        encoded_account.append("%2B");
      } else {
        encoded_account.push_back(c);
      }
    }
    std::string encoded_issuer;
    // Only spaces are encoded here, so "Docker Hub" becomes "Docker%20Hub"; other bytes, including
    // those of non-ASCII brand names, are copied as they are.
    for (const char c : issuer) {
      if (c == ' ') {
        encoded_issuer.append("%20");
      } else {
        encoded_issuer.push_back(c);
      }
    }
    // The issuer goes in twice, as the label's prefix and as a parameter, and both come from the
    // same encoded text so that they agree.
    std::string address = "otpauth://totp/" + encoded_issuer + ":" + encoded_account +
                          "?secret=" + base32_secret(random, 32) + "&issuer=" + encoded_issuer;
    // A quarter of the addresses spell out settings that differ from the usual SHA-1 and six
    // digits, so parsing and code generation meet both cases.
    if (random.percent(25)) address.append("&algorithm=SHA256&digits=8&period=30");
    return address;
  }
  const std::size_t length = random.percent(30) ? 16 : 32;
  std::string secret = base32_secret(random, length);
  if (!random.percent(15)) return secret;
  std::string grouped;
  // Turns "ABCD2345" into "abcd 2345": a space goes before every fourth character except the
  // first, and the digits keep their value. A 32-character secret grows to 39 characters.
  for (std::size_t i = 0; i < secret.size(); ++i) {
    if (i > 0 && i % 4 == 0) grouped.push_back(' ');
    const char c = secret[i];
    grouped.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return grouped;
}

// Joins 6 to 60 words, so the text is never empty. About one separator in twelve is a line break,
// which append_json_string has to escape.
std::string notes_text(Random& random) {
  std::string text;
  const std::size_t words = random.between(6, 60);
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) text.push_back(random.percent(8) ? '\n' : ' ');
    text.append(random.pick(NOTE_WORDS));
  }
  return text;
}

std::string username(Random& random) {
  const std::size_t kind = random.below(100);
  if (kind < 50) return std::string(random.pick(OWNER_ADDRESSES));
  if (kind < 75) {
    return std::string(random.pick(HANDLE_PARTS)) + std::string(random.pick(HANDLE_PARTS)) +
           std::to_string(random.below(100));
  }
  return std::string(random.pick(HANDLE_PARTS)) + "." + std::string(random.pick(HANDLE_PARTS)) +
         "@" + std::string(random.pick(MAIL_DOMAINS));
}

// Works on its own copy of the base name. Draws 0 to 11 give lower case, 12 to 15 upper case, and
// the other 84% leave the name as written.
std::string display_name(Random& random, std::string_view base) {
  std::string name(base);
  name.append(random.pick(QUALIFIERS));
  const std::size_t casing = random.below(100);
  if (casing < 12) name = ascii_lower(name);
  if (casing >= 12 && casing < 16) {
    // Changes only the bytes a to z, so multi-byte characters stay intact: "Müller" becomes
    // "MüLLER".
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return name;
}

// A null brand means a plain login with no known site, which gets a home network or portal address
// instead of one built from a domain.
std::vector<std::string> login_urls(Random& random, const Brand* brand) {
  std::vector<std::string> urls;
  // The second draw happens only if the first fails: 55% get one URL, 66% of the rest (about 30%
  // overall) two, and about 15% three.
  const std::size_t count = random.percent(55) ? 1 : random.percent(66) ? 2 : 3;
  if (brand == nullptr) {
    const std::string host =
        random.percent(40) ? "192.168.1." + std::to_string(random.between(1, 254))
                           : "portal.home-" + std::to_string(random.below(50)) + ".example.net";
    urls.push_back((random.percent(50) ? "http://" : "https://") + host + "/");
    // Plain logins stop at two URLs, so a count of 3 has the same effect as 2 here. Both URLs
    // share a host and differ in port and path.
    if (count > 1) urls.push_back("https://" + host + ":8443/login");
    return urls;
  }
  const std::string domain(brand->domain);
  const std::array<std::string, 6> forms = {
      "https://www." + domain + "/",
      "https://" + domain + "/login",
      "https://" + domain + "/signin?continue=%2Faccount",
      "androidapp://com." + std::string(brand->app) + ".android",
      "https://app." + domain + "/",
      "https://" + domain + "/account/security",
  };
  const std::size_t first = random.below(forms.size());
  // Steps of two through six forms cannot repeat within three picks: starting at 5 gives forms 5,
  // 1 and 3. A count above 3 would start to produce duplicates.
  for (std::size_t i = 0; i < count; ++i) urls.push_back(forms[(first + i * 2) % forms.size()]);
  return urls;
}

// Opens the item's object and leaves it open after a comma, so the caller must add its own members
// and then finish with append_common_tail. The type is 1 for a login, 2 for a note, 3 for a card
// and 4 for an identity.
void append_common_head(std::string& out, Random& random, int type, std::string_view name) {
  out.append("{\"type\":").append(std::to_string(type)).push_back(',');
  append_member(out, "name", name);
  out.append(random.percent(8) ? "\"favorite\":true," : "\"favorite\":false,");
  out.append("\"reprompt\":0,");
  append_member(out, "id", uuid(random));
  // When the draw fails the member is left out altogether, not written as null.
  if (random.percent(15)) append_member(out, "organizationId", uuid(random));
  if (random.percent(40)) append_member(out, "folderId", uuid(random));
  out.append("\"collectionIds\":[],\"object\":\"item\",");
}

// Ends the object that append_common_head opened. It expects the text so far to end in a comma,
// which is why the callers close their own section with one.
void append_common_tail(std::string& out, Random& random) {
  out.append("\"passwordHistory\":[");
  if (random.percent(20)) {
    out.append("{");
    append_member(out, "lastUsedDate", timestamp(random));
    // The last member of the entry is written piece by piece because append_member would leave a
    // comma before the closing brace, which is not valid JSON. The revision date below is handled
    // the same way.
    append_json_string(out, "password");
    out.push_back(':');
    append_json_string(out, password(random));
    out.append("}");
  }
  out.append("],");
  append_member(out, "creationDate", timestamp(random));
  append_json_string(out, "revisionDate");
  out.push_back(':');
  append_json_string(out, timestamp(random));
  out.append(",\"attachments\":[]}");
}

// Writes an empty array or one with a single entry, followed by a comma in both cases. The PIN is
// drawn from 1000 up so that it has four digits, and digits need no escaping.
void append_custom_fields(std::string& out, Random& random) {
  out.append("\"fields\":[");
  if (random.percent(10)) {
    out.append("{\"name\":\"PIN\",\"value\":\"").append(std::to_string(random.between(1000, 9999)));
    out.append("\",\"type\":1}");
  }
  out.append("],");
}

// One finished item. The key is the name in lower case, worked out once so that sorting need not
// convert it at every comparison.
struct GeneratedItem {
  std::string sort_key;
  std::string json;
};

GeneratedItem login_item(Random& random) {
  // Four logins in five belong to a brand. The pointer refers into the constant table, and null
  // stands for a plain login from here on.
  const Brand* brand = random.percent(80) ? &random.pick(BRANDS) : nullptr;
  // Only the chosen branch is evaluated, so a name from the plain list is drawn only when there is
  // no brand.
  const std::string name = display_name(random, brand ? brand->name : random.pick(PLAIN_LOGINS));
  // The key comes from the final name, after qualifier and casing, so "github" and "GitHub" get
  // the same key and sort next to each other.
  GeneratedItem item{ascii_lower(name), {}};
  std::string& out = item.json;
  append_common_head(out, random, 1, name);
  if (random.percent(15)) append_member(out, "notes", notes_text(random));
  append_custom_fields(out, random);

  out.append("\"login\":{\"uris\":[");
  bool first = true;
  // The URLs are all drawn before the loop starts; the draws for "match" follow them, one for each
  // URL.
  for (const auto& url : login_urls(random, brand)) {
    if (!first) out.push_back(',');
    first = false;
    out.append(random.percent(10) ? "{\"match\":0," : "{");
    append_json_string(out, "uri");
    out.push_back(':');
    append_json_string(out, url);
    out.push_back('}');
  }
  out.append("],\"fido2Credentials\":[],");
  // Drawn even if the member is then left out, because the TOTP address below needs it as the
  // account name.
  const std::string user = username(random);
  if (random.percent(94)) append_member(out, "username", user);
  if (random.percent(97)) append_member(out, "password", password(random));
  if (random.percent(20)) {
    append_member(out, "totp", totp_source(random, brand ? brand->name : "Vantle Home", user));
  }
  // Written last without a comma before the brace, then a comma after it, as append_common_tail
  // expects.
  out.append("\"passwordRevisionDate\":null},");
  append_common_tail(out, random);
  return item;
}

GeneratedItem note_item(Random& random) {
  std::string name(random.pick(NOTE_NAMES));
  // Appending a brand to 40% of the names makes them more varied, as in "Recovery codes GitHub";
  // the table alone offers only 16.
  if (random.percent(40)) name.append(" ").append(random.pick(BRANDS).name);
  GeneratedItem item{ascii_lower(name), {}};
  std::string& out = item.json;
  append_common_head(out, random, 2, name);
  append_member(out, "notes", notes_text(random));
  append_custom_fields(out, random);
  out.append("\"secureNote\":{\"type\":0},");
  append_common_tail(out, random);
  return item;
}

GeneratedItem card_item(Random& random) {
  // The brand here stands for the issuer, picked separately from the card brand below, so the two
  // need not fit together.
  const std::string name =
      std::string(random.pick(BRANDS).name) + " " + std::string(random.pick(CARD_NAMES));
  GeneratedItem item{ascii_lower(name), {}};
  std::string& out = item.json;
  append_common_head(out, random, 3, name);
  append_custom_fields(out, random);
  out.append("\"card\":{");
  append_member(out, "cardholderName",
                std::string(random.pick(FIRST_NAMES)) + " " + std::string(random.pick(LAST_NAMES)));
  append_member(out, "brand", random.pick(CARD_BRANDS));
  // The first digit is 4 or 5 and the loop adds 15 more. Before digits 4, 8 and 12 a space is
  // added half of the time, each decided separately, so the text is 16 to 19 characters long and
  // the grouping may be uneven.
  std::string number = random.percent(50) ? "4" : "5";
  for (int i = 1; i < 16; ++i) {
    if (i % 4 == 0 && random.percent(50)) number.push_back(' ');
    number.push_back(static_cast<char>('0' + random.below(10)));
  }
  append_member(out, "number", number);
  // Month and year are JSON strings, and the month has no leading zero: "3", not "03".
  append_member(out, "expMonth", std::to_string(random.between(1, 12)));
  append_member(out, "expYear", std::to_string(random.between(2025, 2032)));
  append_json_string(out, "code");
  out.push_back(':');
  append_json_string(out, std::to_string(random.between(100, 999)));
  out.append("},");
  append_common_tail(out, random);
  return item;
}

// Names come straight from a table of six, without qualifiers, so larger vaults contain many
// identities with equal names and sort keys.
GeneratedItem identity_item(Random& random) {
  const std::string name(random.pick(IDENTITY_NAMES));
  GeneratedItem item{ascii_lower(name), {}};
  std::string& out = item.json;
  append_common_head(out, random, 4, name);
  append_custom_fields(out, random);
  out.append("\"identity\":{");
  append_member(out, "title", random.percent(50) ? "Ms" : "Mr");
  append_member(out, "firstName", random.pick(FIRST_NAMES));
  append_member(out, "lastName", random.pick(LAST_NAMES));
  append_member(out, "address1", "Hauptstraße " + std::to_string(random.between(1, 200)));
  append_member(out, "city", "Köln");
  append_member(out, "postalCode", std::to_string(random.between(10000, 99999)));
  append_member(out, "country", "DE");
  append_member(out, "email", random.pick(OWNER_ADDRESSES));
  append_json_string(out, "phone");
  out.push_back(':');
  append_json_string(out, "+49 221 " + std::to_string(random.between(1000000, 9999999)));
  out.append("},");
  append_common_tail(out, random);
  return item;
}

}  // namespace

// A count of zero gives "[]". For the rest, one draw per item picks the kind: 0 to 77 a login, 78
// to 87 a note, 88 to 93 a card, 94 to 99 an identity.
std::string generated_item_listing(std::size_t item_count, std::uint64_t seed) {
  Random random(seed);
  std::vector<GeneratedItem> items;
  items.reserve(item_count);
  for (std::size_t i = 0; i < item_count; ++i) {
    const std::size_t kind = random.below(100);
    if (kind < 78) {
      items.push_back(login_item(random));
    } else if (kind < 88) {
      items.push_back(note_item(random));
    } else if (kind < 94) {
      items.push_back(card_item(random));
    } else {
      items.push_back(identity_item(random));
    }
  }
  // Equal keys are common, and a stable sort keeps them in the order generated; with std::sort
  // their order could differ between standard libraries. Keys compare by unsigned byte, so names
  // starting with a non-ASCII letter come after those starting with z.
  std::stable_sort(items.begin(), items.end(), [](const GeneratedItem& a, const GeneratedItem& b) {
    return a.sort_key < b.sort_key;
  });

  // Two brackets plus one comma per item, one more than is needed, so the appends below never
  // reallocate. Items of 100 and 200 bytes reserve 304 for a text of 303.
  std::size_t size = 2;
  for (const auto& item : items) size += item.json.size() + 1;
  std::string listing;
  listing.reserve(size);
  listing.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) listing.push_back(',');
    listing.append(items[i].json);
  }
  listing.push_back(']');
  return listing;
}

// Takes no input and uses constants, so a reload in the benchmarks names the same scope as the
// load before it.
CacheScope generated_vault_scope() {
  return bitwarden_scope("anna.mueller@gmail.com", "https://vault.bitwarden.eu");
}

// Callers with the same count share one vault, so a change made through the reference is seen by
// later callers too. The reference stays valid until the program's static objects are destroyed.
Guarded<VaultState>& loaded_vault(std::size_t item_count) {
  // The benchmarks run one at a time on one thread; no lock needed here.
  static std::map<std::size_t, std::unique_ptr<Guarded<VaultState>>> vaults;
  // Looking up a new size inserts a null pointer, which marks the vault as not yet built. As this
  // is a reference to the map's slot, the assignment below stores the new vault there.
  auto& vault = vaults[item_count];
  if (vault) return *vault;

  vault = std::make_unique<Guarded<VaultState>>(std::string(VAULT_LOCK_POISONED));
  const SecretString listing(generated_item_listing(item_count));
  auto items = parse_item_list(listing);
  if (!items) die_with_message("generated listing did not parse: " + items.error().message);
  const CacheScope scope = generated_vault_scope();
  // The cache is built before the lock is taken, so the lock covers only the replacement.
  ScopeCache cache = build_scope_cache(scope, std::move(*items));
  auto state = vault->lock();
  // A fixed load time, the same as LOAD_TIME in the load benchmark, keeps the clock out of the
  // vault's contents.
  replace_scope(*state, scope, std::move(cache), 1'760'000'000);
  return *vault;
}

}  // namespace vantle::bench
