// The TOTP engine's URL parser against a real WHATWG implementation: Node's
// URL class parses the same table of texts and every field must agree.
#include "url/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "url/form_urlencoded.h"

namespace vantle {
namespace {

using namespace std::string_literals;
using nlohmann::json;

// The URL's fields as the URL class's getters present them.
json fields_of(const Url& url) {
  const std::string hostname = url.host ? std::string(url.host->view()) : "";
  const std::string port = url.port ? std::to_string(*url.port) : "";
  const std::string query = url.query ? std::string(url.query->view()) : "";
  const std::string fragment = url.fragment ? std::string(url.fragment->view()) : "";
  // Starting from json::array() matters: a default json is null, and a URL without a query would
  // then compare unequal to an empty list.
  json params = json::array();
  // Pairs go into an array rather than an object, so repeated names and their order take part in
  // the comparison: "secret=A&secret=B" gives two entries.
  for (const QueryPair& pair : parse_form_urlencoded(query)) {
    params.push_back({std::string(pair.name.view()), std::string(pair.value.view())});
  }
  // "ok" marks a text that parsed; the tests build {"ok": false} alone for one that did not, so a
  // text only one side accepts never compares equal. The delimiters are put back because the
  // parsed fields lack them: host "totp" with port 123 gives "totp:123", and the query "a=b" gives
  // "?a=b".
  return {
      {"ok", true},
      {"protocol", std::string(url.scheme.view()) + ":"},
      {"username", std::string(url.username.view())},
      {"password", std::string(url.password.view())},
      {"hostname", hostname},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"port", port},
      {"pathname", std::string(url.path.view())},
      {"search", query.empty() ? "" : "?" + query},
      {"hash", fragment.empty() ? "" : "#" + fragment},
      {"params", params},
  };
}

std::string find_node() {
  // getenv returns null when PATH is unset, and building a std::string from null is undefined,
  // hence the fallback list.
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  // The whole PATH is searched for "node" before "nodejs" is tried, so a "node" in a late
  // directory wins over a "nodejs" in an early one.
  for (const char* name : {"node", "nodejs"}) {
    std::size_t start = 0;
    // With "/a:/b" (size 5) the segments are 0-2 and 3-5. The last one sets end to 5 and start to
    // 6, which is past the size and ends the loop.
    while (start <= dirs.size()) {
      std::size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      // An empty PATH entry, as in "/a::/b", would make the candidate "/node" in the root
      // directory, so it is skipped.
      if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  // An empty string tells the caller that neither name was found.
  return "";
}

// Runs the fixture script once over all inputs.
json node_results(const std::vector<std::string>& inputs) {
  const std::string node = find_node();
  if (node.empty()) {
    // ADD_FAILURE is used because the ASSERT macros need a function returning void. The null json
    // returned next fails the callers' is_array() check, which stops the test.
    ADD_FAILURE() << "node (package nodejs) is not installed; the WHATWG comparison needs it";
    return json();
  }
  // mkstemp writes the chosen name over the six X's, so this must be a writable array and not a
  // pointer to a literal.
  char input_path[] = "/tmp/vantle-totp-url-XXXXXX";
  const int fd = mkstemp(input_path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create a temporary file";
    return json();
  }
  // Only the unique name is needed from here on; the stream below opens the file again by its
  // path.
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before node reads it. dump() throws on strings that are not valid UTF-8, so every input
  // passed here must be valid UTF-8; stray bytes have a test of their own at the end.
  std::ofstream(input_path) << json(inputs).dump();

  const std::string script = VANTLE_SOURCE_DIR "/tests/fixtures/whatwg_url_fields.mjs";
  // popen hands the command to a shell; the quotes keep a path with spaces as one argument.
  const std::string command = "'" + node + "' '" + script + "' '" + input_path + "'";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, read);
    // Reading to the end before pclose keeps node from blocking on a full pipe. A bad exit status
    // is reported, but whatever was printed is still parsed.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
  }
  // pclose has waited for node to exit, so the input file is no longer in use.
  std::filesystem::remove(input_path);
  // With exceptions off, bad or empty output, including that of a failed popen, yields a discarded
  // value instead of a throw. Its is_array() is false, so the callers' ASSERT catches it.
  return json::parse(output, nullptr, false);
}

TEST(TotpUrl, AgreesWithNodeWhatwgUrl) {
  // New texts need no expected value, since node supplies it. Texts with a NUL inside need the s
  // suffix, or they would end at the NUL. One literal is split before its "B" because "\x00B"
  // would be read as a single hex escape; the suffix applies to the joined literal.
  const std::vector<std::string> inputs = {
      // otpauth in its usual and unusual spellings
      "otpauth://totp/ACME:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=ACME",
      "OTPAUTH://TOTP/Label?SECRET=abc&Algorithm=SHA256",
      "  otpauth://totp/x?secret=A  ",
      "\x01\x1f otpauth://totp/x?secret=A \x7f"s,
      " \x00otpauth://totp/x?secret=A\x00 "s,
      "otp\tauth://to\ntp/x?sec\rret=A\n",
      "otpauth://totp/a b?secret=A B",
      "otpauth://totp/x?secret=A+B%20C%2B",
      "otpauth://totp/x?secret=%zz%4&b=%",
      "otpauth://totp/x?secret=A&secret=B",
      "otpauth://totp/x?=v&&a&b=&=&c==d&",
      "otpauth://totp/x?secret=%C3%28&issuer=%E2%82&ok=%C3%A9",
      "otpauth://totp/x?a=\x7f&b=`{}\"<>'",
      "otpauth://totp/x?secret=A\x00"
      "B"s,
      "otpauth://totp/x?secret=A#frag ment",
      "otpauth://totp/x#?secret=A",
      "otpauth://totp?secret=A",
      "otpauth://totp",
      "otpauth:totp/x?secret=A",
      "otpauth:/totp?secret=A",
      "otpauth:///totp?secret=A",
      "otpauth://",
      "otpauth:",
      "otpauth://totp/%2e%2E/../x",
      "otpauth://totp/a/b/../../../c/.",
      "otpauth://totp/`{}\"<>|^?x",
      "otpauth://totp/h\u00e9llo/\U0001F600?x=\u00fc#\u00fc",
      "otpauth-migration://offline?data=CjEKCkhlbGxvId6tvu8SGEV4YW1wbGU6YWxpY2U%3D",
      // userinfo and ports
      "otpauth://user:pa:ss@totp/x?secret=A",
      "otpauth://a@b@totp/",
      "otpauth://@totp/",
      "otpauth://user@/x",
      "otpauth://user:p@ss:w@rd@totp/",
      "otpauth://us er:p\u00e9@totp/",
      "otpauth://totp:123/x",
      "otpauth://totp:0080/x",
      "otpauth://totp:/x",
      "otpauth://totp:65535/",
      "otpauth://totp:65536/",
      "otpauth://totp:99999999999999999999/",
      "otpauth://totp:12a/x",
      "otpauth://:12/x",
      // hosts
      "otpauth://TOTP/x",
      "otpauth://[::1]/x",
      "otpauth://[1:2:0:0:0:0:0:8]:80/",
      "otpauth://[0:0:1:0:0:2:0:0]/",
      "otpauth://[::ffff:192.168.0.1]/",
      "otpauth://[::1.2.3.4]/",
      "otpauth://[::1/",
      "otpauth://[zz]/",
      "otpauth://[::1]x/",
      "otpauth://[1:2:3:4:5:6:7:8:9]/",
      "otpauth://[1::2::3]/",
      "otpauth://[1:2:3:4:5:6:1.2.3.4]/",
      "otpauth://[::1.2.3.256]/",
      "otpauth://[::01.2.3.4]/",
      "otpauth://ex ample/",
      "otpauth://a%zz/",
      "otpauth://h^st/",
      "otpauth://h<st/",
      "otpauth://h|st/",
      "otpauth://to`{}tp/",
      "otpauth://to\x00tp/"s,
      "otpauth://h\u00e9llo/",
      "otpauth://to\x01tp/",
      // steam
      "steam://ABCDEFGH",
      "steam://abcd efgh",
      "steam:ABCDEFGH",
      "steam:///ABCDEFGH/",
      "steam:ABC DEF ?x",
      "steam:",
      "STEAM://ABCDEFGH?digits=7",
      // not an address, or another scheme
      "JBFHX9CSUMMI2IFV",
      "JBSW Y3DP EHPK 3PXP",
      "1abc:def",
      "a+b-c.d:x",
      "abc:",
      "ABC DEF:x",
      ":",
      "",
      "mailto:someone@example.com?subject=hi",
      "x:\u00a0y",
      "http://Example.COM:80/a/../b/./c?x='y'#z",
      "http://192.168.0.1.:8080/",
      "http://0x7f.1/",
      "http://0300.0250.0.1/",
      "http://999.1.1.1/",
      "http://1.2.3.4.5/",
      "http://4294967295/",
      "http://4294967296/",
      "http://foo.09/",
      "http:\\\\host\\path\\..\\x",
      "https://",
      "https:host",
      "http://a b/",
      "http://%41%42.com/",
      "http://a%00b/",
      "http://[::1]:443/",
      "https://h:443/",
      "ws://h:0080/",
      "http://user@:80/",
      "file:///C|/x/../y",
      "file:///C:/../..",
      "file://localhost/etc/passwd",
      "file://host/C|/x",
      "file:c:/x",
      "file:/x?y#z",
      "FILE:\\\\server\\share",
  };
  const json expected = node_results(inputs);
  // Results are matched to inputs by index, so a missing or short answer has to stop the test
  // before the loop.
  ASSERT_TRUE(expected.is_array() && expected.size() == inputs.size())
      << "node gave no usable answer";

  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::optional<Url> url = parse_url(inputs[i]);
    const json actual = url ? fields_of(*url) : json{{"ok", false}};
    // dump() escapes control characters and NULs, which keeps the failing input readable in the
    // log.
    EXPECT_EQ(actual, expected[i]) << "input " << json(inputs[i]).dump();
  }
}

// Node 20's parser drops the empty segment that a final ".." leaves in a
// non-special path ("otpauth://h/.." gives "" there, "/" by the Standard's
// path state). Only that difference is tolerated, and only for such inputs.
bool is_known_dot_dot_difference(const std::string& input, json mine, json node) {
  std::string lower = input;
  // The cast matters: tolower is undefined for negative values, which bytes from 0x80 up are where
  // char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A dot may be written "%2e", so ".%2E" has to count as well as ".."; the lowered copy lets one
  // search find both cases.
  if (lower.find("..") == std::string::npos && lower.find("%2e") == std::string::npos) {
    return false;
  }
  // The type checks come first because indexing a non-object json with a key throws. For a
  // rejected text, {"ok": false}, the lookup gives null, which equals neither path, so the
  // difference is not excused.
  if (!mine.is_object() || !node.is_object() || mine["pathname"] != "/" || node["pathname"] != "") {
    return false;
  }
  // Both values are copies, so the caller still prints node's real answer. Once the path is evened
  // out, the rest must match exactly; a second difference in the same URL is still a mismatch.
  node["pathname"] = "/";
  return mine == node;
}

// Thousands of texts glued from pieces that exercise every state of the
// parser. Special schemes get ASCII-only hosts: their non-ASCII domains need
// UTS #46 processing, which the engine leaves out (see totp/host.h).
std::vector<std::string> generated_inputs() {
  const std::vector<std::string> special_schemes = {"http:", "HTTPS:", "file:", "ws:", "ftp:"};
  // "" and "1a:" start texts without a valid scheme of their own, so rejection is exercised too.
  const std::vector<std::string> other_schemes = {
      "otpauth:", "steam:", "OTPAUTH:", "x+y.z-1:", "", "1a:"};
  const std::vector<std::string> ascii_pieces = {
      "/",   "//",  "\\",  "?", "#",  "@", ":",    "[",     "]",        "::1", "::",   "1.2.3.4",
      "%41", "%2e", "%zz", ".", "..", "a", "A",    "1",     "0",        "0x",  "255",  "256",
      " ",   "\t",  "\n",  "+", "=",  "&", "\x01", "C|",    "|",        "^",   "totp", "secret=AB",
      "'",   "\"",  "<",   "`", "{",  "~", "9999", "65536", "localhost"};
  // These pieces go only to the schemes of the second list. "%C3" and "%FF" decode to bytes
  // outside ASCII and "xn--a" is an encoded label, so in a special host they would need the domain
  // processing mentioned above. The NUL is built by count because a plain "\0" literal would
  // convert to an empty string.
  const std::vector<std::string> other_pieces = {
      "%", "\u00e9", "\U0001F600", "\u00a0", "%C3", "%FF", "xn--a", std::string(1, '\0')};
  // The seed is fixed and numbers are drawn with % because the standard defines mt19937's output
  // exactly but leaves the distributions to each library. Every run thus tests the same texts, and
  // a reported mismatch can be repeated.
  std::mt19937 random(20260216);
  std::vector<std::string> inputs;
  for (int i = 0; i < 4000; ++i) {
    const bool special = random() % 3 == 0;
    const std::string& scheme = special ? special_schemes[random() % special_schemes.size()]
                                        : other_schemes[random() % other_schemes.size()];
    std::string input = scheme;
    // From 0 to 10 pieces; with 0 the text is the bare scheme, or empty.
    const unsigned count = random() % 11;
    for (unsigned p = 0; p < count; ++p) {
      // One piece in six comes from the second list, but never after a special scheme.
      const bool other = !special && random() % 6 == 0;
      input += other ? other_pieces[random() % other_pieces.size()]
                     : ascii_pieces[random() % ascii_pieces.size()];
    }
    inputs.push_back(input);
  }
  return inputs;
}

TEST(TotpUrl, AgreesWithNodeOnGeneratedTexts) {
  const std::vector<std::string> inputs = generated_inputs();
  const json expected = node_results(inputs);
  ASSERT_TRUE(expected.is_array() && expected.size() == inputs.size())
      << "node gave no usable answer";

  int mismatches = 0;
  // Stopping at ten mismatches keeps one broken parser state from flooding the log with thousands
  // of reports.
  for (std::size_t i = 0; i < inputs.size() && mismatches < 10; ++i) {
    const std::optional<Url> url = parse_url(inputs[i]);
    const json actual = url ? fields_of(*url) : json{{"ok", false}};
    if (actual == expected[i] || is_known_dot_dot_difference(inputs[i], actual, expected[i])) {
      continue;
    }
    ++mismatches;
    ADD_FAILURE() << "input " << json(inputs[i]).dump() << "\n  ours " << actual.dump()
                  << "\n  node " << expected[i].dump();
  }
}

TEST(TotpUrl, FinalDoubleDotLeavesAnEmptySegment) {
  // Our side of the difference that is_known_dot_dot_difference accepts is pinned here without
  // node. In "otpauth:/a/%2E%2e" the last segment counts as "..", removes "a" and leaves one empty
  // segment, so the path is "/".
  for (const char* input : {"otpauth://h/..", "otpauth:/..", "otpauth:/a/%2E%2e"}) {
    const std::optional<Url> url = parse_url(input);
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->path.view(), "/") << input;
  }
}

// Bytes that are not UTF-8 read as U+FFFD, as they would in a JavaScript string.
TEST(TotpUrl, InvalidUtf8ReadsAsReplacementCharacter) {
  // These bytes cannot go through node_results, whose dump() would throw on them, so the expected
  // values are written out.
  const std::optional<Url> url = parse_url("otpauth://totp/\xff?secret=\xe2\x82&x=%ff");
  ASSERT_TRUE(url.has_value());
  // The byte 0xFF first becomes U+FFFD, whose UTF-8 bytes EF BF BD are then percent-encoded in the
  // path.
  EXPECT_EQ(url->path.view(), "/%EF%BF%BD");
  ASSERT_TRUE(url->query.has_value());
  const auto pairs = parse_form_urlencoded(url->query->view());
  ASSERT_EQ(pairs.size(), 2u);
  // The cut-off sequence E2 82 gives one replacement character, not one for each byte.
  EXPECT_EQ(pairs[0].value.view(), "\uFFFD");
  // Here the bad byte arrives as "%ff" and only appears when the form parser decodes the value.
  EXPECT_EQ(pairs[1].value.view(), "\uFFFD");

  const std::optional<Url> in_host = parse_url("otpauth://to\xfftp/");
  ASSERT_TRUE(in_host.has_value() && in_host->host.has_value());
  EXPECT_EQ(in_host->host->view(), "to%EF%BF%BDtp");
}

}  // namespace
}  // namespace vantle
