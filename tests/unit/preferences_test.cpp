/*
 * These GoogleTest cases fix the behaviour of the preferences code: where the file lives, which
 * JSON texts it accepts, the exact text it writes, and how loading and saving treat the file
 * system. Environment lookups are faked with a map, so path choices do not depend on the machine.
 * The format tests work on strings alone, while the store tests use a fresh temporary directory
 * for each test. A typical store test prepares files, calls load_preferences, wraps the resulting
 * state in a PreferencesRecord, changes it through a setter, then compares the file with what the
 * record holds. Most tests are tables of named cases run in a loop, and the name is printed when a
 * check fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "preferences/format.h"
#include "preferences/store.h"
#include "support/read_preferences.h"

namespace vantle {
namespace {

using testing::read_preferences_file;

namespace fs = std::filesystem;

// The map is moved into the returned function, so the lookup stays usable after the caller's map
// is gone. An unset name gives nullopt, but a variable set to "" gives an empty string. The path
// tests need that difference: {"XDG_CONFIG_HOME", ""} must reach the code as a set but empty
// value.
EnvLookup env_of(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

// Binary mode keeps every byte, so comparisons also notice changed line ends or NUL bytes. A file
// that cannot be opened reads as an empty string and not as an error, so callers compare with
// non-empty text or check existence separately.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary that closes at the end of the statement, so the text can be read back
// as soon as this returns. An existing file is replaced in full. The parent directory must exist
// already, because opening a stream does not create it.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// stat follows symbolic links, so for a linked folder this is the mode of the folder behind the
// link. The mask drops the file type bits and keeps the permission, set-id and sticky bits. If
// stat fails, the failure is recorded and the zeroed struct yields 0.
unsigned mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The values are positional: terms, session timeout, hotkey, clipboard clearing time, screen lock,
// site icons, bw path, typing. Tests that give a shorter list leave the trailing fields absent.
// Two of the booleans are false here on purpose of coverage: a chosen false must stay distinct
// from a field that was never chosen.
UserPreferences all_chosen() {
  return UserPreferences{TermsAcceptancePreference{"2026-02-16", "1767225600"},
                         480,
                         "Control+Alt+K",
                         30,
                         true,
                         false,
                         "/home/ada/.npm-global/bin/bw",
                         false};
}

// The file as the first release wrote it, before the privacy choices.
const std::string FIRST_RELEASE_FILE =
    "{\n  \"terms\": {\n    \"version\": \"2026-02-16\",\n"
    "    \"accepted_at\": \"1767225600\"\n  },\n"
    "  \"session_ttl_min\": 480,\n  \"hotkey\": \"Control+Alt+K\"\n}";

// The candidates are tried in order: XDG_CONFIG_HOME, HOME with .config, XDG_DATA_HOME, TMPDIR,
// then /tmp. A relative value is passed over as if unset: with XDG_CONFIG_HOME "cfg", no HOME and
// XDG_DATA_HOME "/data", the result lies under /data. The folder is app.vantle below the first
// three, but vantle below a temporary directory.
TEST(PreferencesPath, FollowsConfigThenDataThenTemporaryDirectory) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {"config home wins",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}},
       "/cfg/app.vantle/preferences.json"},
      {"trailing slash on config home",
       {{"XDG_CONFIG_HOME", "/cfg/"}},
       "/cfg/app.vantle/preferences.json"},
      {"home's .config without config home",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}},
       "/home/u/.config/app.vantle/preferences.json"},
      {"relative config home is ignored",
       {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/u"}},
       "/home/u/.config/app.vantle/preferences.json"},
      {"empty config home is ignored",
       {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.config/app.vantle/preferences.json"},
      {"data home when no config directory",
       {{"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "/data"}},
       "/data/app.vantle/preferences.json"},
      {"relative data home and no home",
       {{"XDG_DATA_HOME", "data"}, {"TMPDIR", "/var/tmp"}},
       "/var/tmp/vantle/preferences.json"},
      {"relative home counts as no home", {{"HOME", "home/u"}}, "/tmp/vantle/preferences.json"},
      {"nothing set", {}, "/tmp/vantle/preferences.json"},
      {"relative temporary directory falls back to /tmp",
       {{"TMPDIR", "tmp"}},
       "/tmp/vantle/preferences.json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(preferences_path(env_of(c.env)).string(), c.expected) << c.name;
  }
  // The second argument takes the place of the folder name app.vantle; the file name stays the
  // same.
  EXPECT_EQ(preferences_path(env_of({{"XDG_CONFIG_HOME", "/cfg"}}), "org.example").string(),
            "/cfg/org.example/preferences.json");
}

// A readable file always gives a value here, even "{}", whose fields are all absent. This is what
// separates it from a faulty file, for which the parser returns nullopt.
TEST(PreferencesFormat, ReadsValidFilesAndTreatsMissingOrNullKeysAsAbsent) {
  struct Case {
    const char* name;
    std::string text;
    UserPreferences expected;
  };
  // Expected values are positional and stop at the last field that matters. For example, {nullopt,
  // nullopt, nullopt, 0, false, true} means clearing time 0, screen lock false and site icons
  // true, with the bw path and typing absent. The zeros, false values and empty strings check that
  // such values count as chosen. The largest timeout is 2^64 - 1, which a reader going through a
  // double could not keep exactly.
  const Case cases[] = {
      {"empty object", "{}", {}},
      {"all eight chosen",
       R"({"terms":{"version":"2026-02-16","accepted_at":"1767225600"},"session_ttl_min":480,)"
       R"("hotkey":"Control+Alt+K","clipboard_clear_sec":30,"lock_on_screen_lock":true,)"
       R"("show_site_icons":false,"bw_path":"/home/ada/.npm-global/bin/bw",)"
       R"("typing_enabled":false})",
       all_chosen()},
      {"a file from before the privacy choices",
       FIRST_RELEASE_FILE,
       {TermsAcceptancePreference{"2026-02-16", "1767225600"}, 480, "Control+Alt+K"}},
      {"privacy choices alone",
       R"({"clipboard_clear_sec":0,"lock_on_screen_lock":false,"show_site_icons":true})",
       {std::nullopt, std::nullopt, std::nullopt, 0, false, true}},
      {"a file from before the bw path",
       R"({"hotkey":"H","show_site_icons":false})",
       {std::nullopt, std::nullopt, "H", std::nullopt, std::nullopt, false}},
      {"the bw path alone",
       R"({"bw_path":"/opt/bw/bin/bw"})",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        "/opt/bw/bin/bw"}},
      {"a file from before typing",
       R"({"show_site_icons":true,"bw_path":"/opt/bw/bin/bw"})",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
        "/opt/bw/bin/bw"}},
      {"typing alone",
       R"({"typing_enabled":true})",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, true}},
      {"privacy choices as null",
       R"({"clipboard_clear_sec":null,"lock_on_screen_lock":null,"show_site_icons":null})",
       {}},
      {"only the hotkey",
       R"({"hotkey":"Alt+Shift+P"})",
       {std::nullopt, std::nullopt, "Alt+Shift+P"}},
      {"explicit nulls", R"({"terms":null,"session_ttl_min":null,"hotkey":null})", {}},
      {"keys in another order", R"({"hotkey":"H","session_ttl_min":2})", {std::nullopt, 2, "H"}},
      {"unknown keys with any value are ignored",
       R"({"theme":"dark","ratio":1.5e3,"nested":{"a":[1,{"b":null}]},"hotkey":"H"})",
       {std::nullopt, std::nullopt, "H"}},
      {"unknown keys inside terms are ignored",
       R"({"terms":{"version":"v","accepted_at":"x","by":7}})",
       {TermsAcceptancePreference{"v", "x"}, std::nullopt, std::nullopt}},
      {"white space around the object",
       " \n\t{\"session_ttl_min\":0}\r\n ",
       {std::nullopt, 0, std::nullopt}},
      {"largest 64-bit timeout",
       R"({"session_ttl_min":18446744073709551615})",
       {std::nullopt, 18446744073709551615ull, std::nullopt}},
      {"empty and escaped texts",
       R"({"terms":{"version":"","accepted_at":"\u00e9\"\n"},"hotkey":""})",
       {TermsAcceptancePreference{"", "\u00e9\"\n"}, std::nullopt, ""}},
  };
  for (const auto& c : cases) {
    const std::optional<UserPreferences> read = parse_preferences(c.text);
    // The fatal form is needed because the next line dereferences the optional. It ends the whole
    // test, so later cases do not run after a failure here.
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(PreferencesFormat, AnyFaultInvalidatesTheWholeFile) {
  // Each text also carries a valid terms record and hotkey, which must not
  // survive the fault elsewhere in the file.
  const std::string valid_part =
      R"("terms":{"version":"2026-02-16","accepted_at":"1"},"hotkey":"Alt+Shift+P")";
  struct Case {
    const char* name;
    std::string text;
  };
  // The number cases turn on how a value is written, not only on its size: 1440.0, 1440e0 and -0
  // stand for whole numbers and are still refused. 18446744073709551616 is one more than the
  // largest accepted timeout. A repeated key is a fault even if both values are equal, if the key
  // is unknown, or if it sits deep inside an ignored value. Null is fine for a top-level key, but
  // not for accepted_at inside terms or for the whole text.
  const Case cases[] = {
      {"timeout with a fraction", "{" + valid_part + R"(,"session_ttl_min":1440.0})"},
      {"timeout with an exponent", "{" + valid_part + R"(,"session_ttl_min":1440e0})"},
      {"timeout as scientific value", "{" + valid_part + R"(,"session_ttl_min":1.44E3})"},
      {"timeout as a text", "{" + valid_part + R"(,"session_ttl_min":"1440"})"},
      {"negative timeout", "{" + valid_part + R"(,"session_ttl_min":-1})"},
      {"negative zero timeout", "{" + valid_part + R"(,"session_ttl_min":-0})"},
      {"timeout beyond 64 bits", "{" + valid_part + R"(,"session_ttl_min":18446744073709551616})"},
      {"timeout as a boolean", "{" + valid_part + R"(,"session_ttl_min":true})"},
      {"hotkey given twice", "{" + valid_part + R"(,"hotkey":"Alt+Shift+K"})"},
      {"timeout given twice", "{" + valid_part + R"(,"session_ttl_min":2,"session_ttl_min":2})"},
      {"unknown key given twice", "{" + valid_part + R"(,"x":1,"x":1})"},
      {"key given twice inside terms",
       R"({"terms":{"version":"a","version":"a","accepted_at":"1"}})"},
      {"key given twice deep inside an unknown value",
       "{" + valid_part + R"(,"x":[{"k":1,"k":2}]})"},
      {"terms as a text", R"({"terms":"2026-02-16","hotkey":"Alt+Shift+P"})"},
      {"terms as an array", R"({"terms":[],"hotkey":"Alt+Shift+P"})"},
      {"terms without version", R"({"terms":{"accepted_at":"1"},"hotkey":"Alt+Shift+P"})"},
      {"terms without accepted_at", R"({"terms":{"version":"v"},"hotkey":"Alt+Shift+P"})"},
      {"terms with a numeric version", R"({"terms":{"version":1,"accepted_at":"1"}})"},
      {"terms with numeric accepted_at", R"({"terms":{"version":"v","accepted_at":1767225600}})"},
      {"terms with null accepted_at", R"({"terms":{"version":"v","accepted_at":null}})"},
      {"hotkey as a number", R"({"terms":{"version":"v","accepted_at":"1"},"hotkey":5})"},
      {"hotkey as an object", R"({"hotkey":{"key":"P"}})"},
      {"clearing time with a fraction", "{" + valid_part + R"(,"clipboard_clear_sec":10.0})"},
      {"clearing time as a text", "{" + valid_part + R"(,"clipboard_clear_sec":"10"})"},
      {"negative clearing time", "{" + valid_part + R"(,"clipboard_clear_sec":-10})"},
      {"clearing time as a boolean", "{" + valid_part + R"(,"clipboard_clear_sec":false})"},
      {"screen lock as a text", "{" + valid_part + R"(,"lock_on_screen_lock":"true"})"},
      {"screen lock as a number", "{" + valid_part + R"(,"lock_on_screen_lock":1})"},
      {"site icons as a number", "{" + valid_part + R"(,"show_site_icons":0})"},
      {"bw path as a number", "{" + valid_part + R"(,"bw_path":1})"},
      {"bw path as a list", "{" + valid_part + R"(,"bw_path":["/usr/bin/bw"]})"},
      {"typing as a text", "{" + valid_part + R"(,"typing_enabled":"false"})"},
      {"site icons given twice",
       "{" + valid_part + R"(,"show_site_icons":true,"show_site_icons":true})"},
      {"text after the object", "{" + valid_part + "} x"},
      {"a second object", "{" + valid_part + "}{}"},
      {"a comment after the object", "{" + valid_part + "} // note"},
      {"a comment inside the object", "{/* c */" + valid_part + "}"},
      {"truncated object", "{" + valid_part},
      {"trailing comma", "{" + valid_part + ",}"},
      {"an array at the top", "[{" + valid_part + "}]"},
      {"null at the top", "null"},
      {"empty text", ""},
      {"invalid UTF-8 in a text", R"({"terms":{"version":"v","accepted_at":"1"},"hotkey":"A)"
                                  "\xff"
                                  R"("})"},
  };
  for (const auto& c : cases) {
    // The result must be nullopt, not a UserPreferences with empty fields, since the latter is the
    // valid reading of "{}".
    EXPECT_EQ(parse_preferences(c.text), std::nullopt) << c.name << ": " << c.text;
  }
}

// The whole output is compared, so indentation, key order and the missing final line break are all
// part of the contract. All eight keys are written each time, with null for an absent one, which
// the parser reads back as absent.
TEST(PreferencesFormat, WritesTheFixedLayout) {
  const UserPreferences terms_and_timeout{TermsAcceptancePreference{"2026-02-16", "1767225600"},
                                          1440, std::nullopt};
  EXPECT_EQ(format_preferences(terms_and_timeout),
            "{\n"
            "  \"terms\": {\n"
            "    \"version\": \"2026-02-16\",\n"
            "    \"accepted_at\": \"1767225600\"\n"
            "  },\n"
            "  \"session_ttl_min\": 1440,\n"
            "  \"hotkey\": null,\n"
            "  \"clipboard_clear_sec\": null,\n"
            "  \"lock_on_screen_lock\": null,\n"
            "  \"show_site_icons\": null,\n"
            "  \"bw_path\": null,\n"
            "  \"typing_enabled\": null\n"
            "}");
  EXPECT_EQ(format_preferences({}),
            "{\n  \"terms\": null,\n  \"session_ttl_min\": null,\n  \"hotkey\": null,\n"
            "  \"clipboard_clear_sec\": null,\n  \"lock_on_screen_lock\": null,\n"
            "  \"show_site_icons\": null,\n  \"bw_path\": null,\n"
            "  \"typing_enabled\": null\n}");
  // The hotkey here ends in one quote and one backslash. In the JSON each gets a backslash in
  // front, and the C++ literal then doubles the escaping once more.
  EXPECT_EQ(format_preferences({std::nullopt, std::nullopt, "Alt+Shift+\"\\"}),
            "{\n  \"terms\": null,\n  \"session_ttl_min\": null,\n"
            "  \"hotkey\": \"Alt+Shift+\\\"\\\\\",\n  \"clipboard_clear_sec\": null,\n"
            "  \"lock_on_screen_lock\": null,\n  \"show_site_icons\": null,\n  \"bw_path\": null,\n"
            "  \"typing_enabled\": null\n}");
  // A chosen false must be written as false. Writing null instead would turn it into an absent
  // choice on the next load.
  EXPECT_EQ(format_preferences({std::nullopt, std::nullopt, std::nullopt, 90, false, true}),
            "{\n  \"terms\": null,\n  \"session_ttl_min\": null,\n  \"hotkey\": null,\n"
            "  \"clipboard_clear_sec\": 90,\n  \"lock_on_screen_lock\": false,\n"
            "  \"show_site_icons\": true,\n  \"bw_path\": null,\n"
            "  \"typing_enabled\": null\n}");
}

// The samples aim at places where writing and reading could disagree: a control character and a
// tab that need escaping, non-ASCII text including a character beyond 16 bits, a timeout of 0, and
// the 64-bit maximum. The empty record covers the all-null form.
TEST(PreferencesFormat, WrittenFormReadsBackUnchanged) {
  const UserPreferences cases[] = {
      {},
      all_chosen(),
      {TermsAcceptancePreference{"v\u00e9\x01\t", "2026-02-16T00:00:00Z"}, 0, std::nullopt},
      {std::nullopt, 18446744073709551615ull, "\u00c4+\u3000+\U0001F600"},
  };
  for (const auto& preferences : cases) {
    const std::string text = format_preferences(preferences);
    // Comparing an optional with a plain value is true only if the optional holds one, so a text
    // the parser refuses also fails here.
    EXPECT_EQ(parse_preferences(text), preferences) << text;
  }
}

// `json` followed by spaces up to `size` bytes.
std::string padded(std::string json, std::size_t size) {
  // resize would cut the text if size were smaller than it, so callers must pass at least its
  // length. JSON allows white space after the object, which means the padding changes the byte
  // count and nothing else.
  json.resize(size, ' ');
  return json;
}

// {"k0":0,"k1":0,...}: an object that takes a reader long to check for
// duplicate keys.
std::string many_keys(int count) {
  std::string json = "{";
  // Only the first key goes without a leading comma. A count of 2 gives {"k0":0,"k1":0}, and a
  // count of 0 gives {}. With the 40000 keys used below, the text is 428891 bytes long and still
  // valid JSON.
  for (int i = 0; i < count; ++i) json += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
  return json + "}";
}

// The cases about another user's files need root to make them (with chown);
// an ordinary user skips them.
bool needs_another_user(std::string_view case_name) {
  // The match is on the wording of the case name, so any case that calls chown or lchown must have
  // "another user" in its name. A renamed case would no longer be skipped and would run its
  // ownership change without the needed rights.
  return case_name.find("another user") != std::string_view::npos && ::geteuid() != 0;
}

// A private directory standing in for the user's home, removed afterwards.
class PreferencesStore : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X characters, so it needs a modifiable string, and
  // root_ is set only after it has succeeded. The new directory has mode 0700 and a unique name,
  // which lets test runs go on side by side.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantle-preferences-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the linked folders
  // made by some tests are handled as well.
  void TearDown() override { fs::remove_all(root_); }

  // Only XDG_CONFIG_HOME is set, so the real home of whoever runs the tests plays no part. The
  // config folder is named here but not created, which lets a test see whether loading or saving
  // makes it.
  EnvLookup env() const { return env_of({{"XDG_CONFIG_HOME", (root_ / "config").string()}}); }
  // This repeats the folder and file names that preferences_path is expected to produce;
  // MissingFileLoadsAbsentAndCreatesNothing checks that the two agree.
  fs::path directory() const { return root_ / "config" / "app.vantle"; }
  fs::path file() const { return directory() / "preferences.json"; }

  // This bypasses the saving code, so a test can put down text that a save would not produce. An
  // earlier file is overwritten.
  void store_file(const std::string& text) const {
    fs::create_directories(directory());
    write_text(file(), text);
  }

  // Everything in the preferences directory except the file itself.
  std::vector<std::string> leftovers() const {
    // Used to find temporary files that a save did not clean up. The directory must exist by then,
    // because directory_iterator throws on a missing path.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory())) {
      if (entry.path().filename() != "preferences.json") names.push_back(entry.path().filename());
    }
    return names;
  }

  // Every path the store tests touch lies below this directory: config, and in some tests vantle,
  // real, dotfiles or blocker.
  fs::path root_;
};

TEST_F(PreferencesStore, MissingFileLoadsAbsentAndCreatesNothing) {
  const PreferencesState state = load_preferences(env());
  EXPECT_EQ(state.path, file());
  EXPECT_EQ(state.preferences, UserPreferences{});
  // Checking the topmost folder is enough: if it does not exist, nothing below it was created
  // either.
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

TEST_F(PreferencesStore, FirstAcceptanceCreatesPrivateDirectoryAndFile) {
  // The state returned by loading carries the path as well as the values, and later saves through
  // the record write to that path.
  PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
  ASSERT_TRUE(save_terms_acceptance(record, "2026-02-16", "1767225600").has_value());

  EXPECT_EQ(read_text(file()),
            "{\n  \"terms\": {\n    \"version\": \"2026-02-16\",\n"
            "    \"accepted_at\": \"1767225600\"\n  },\n"
            "  \"session_ttl_min\": null,\n  \"hotkey\": null,\n"
            "  \"clipboard_clear_sec\": null,\n  \"lock_on_screen_lock\": null,\n"
            "  \"show_site_icons\": null,\n  \"bw_path\": null,\n"
            "  \"typing_enabled\": null\n}");
  // Both folders were missing before the save, so the modes show that the parent config folder is
  // created as private as the app folder, not just the last one.
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(directory()), 0700u);
  EXPECT_EQ(mode_of(root_ / "config"), 0700u);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(read_terms(record), (TermsAcceptancePreference{"2026-02-16", "1767225600"}));
}

// A valid file must be left byte for byte as it is, with nothing reported. An invalid one gives
// absent values, is moved to preferences.json.invalid with its bytes intact, and is reported in
// exactly one message that names the new place. The pair of padded cases marks the limit:
// MAX_PREFERENCES_BYTES is still accepted, one byte more is not.
TEST_F(PreferencesStore, ReadsValidFilesAsStoredAndSetsInvalidOnesAside) {
  struct Case {
    const char* name;
    std::string text;
    UserPreferences expected;
    // Selects which group of checks the loop applies. It cannot be derived from expected, because
    // absent values alone do not tell whether a file was refused.
    bool valid;
  };
  const Case cases[] = {
      {"only a hotkey",
       R"({"hotkey":"Alt+Shift+P"})",
       {std::nullopt, std::nullopt, "Alt+Shift+P"},
       true},
      {"timeout as a float hides the rest",
       R"({"terms":{"version":"2026-02-16","accepted_at":"1"},"session_ttl_min":1440.0,"hotkey":"H"})",
       {},
       false},
      {"timeout as a text hides the rest",
       R"({"terms":{"version":"2026-02-16","accepted_at":"1"},"session_ttl_min":"1440","hotkey":"H"})",
       {},
       false},
      {"values are not checked against their rules",
       R"({"session_ttl_min":1000,"hotkey":"Alt+P"})",
       {std::nullopt, 1000, "Alt+P"},
       true},
      {"padded to the size limit",
       padded(R"({"hotkey":"H"})", MAX_PREFERENCES_BYTES),
       {std::nullopt, std::nullopt, "H"},
       true},
      {"one byte over the size limit",
       padded(R"({"hotkey":"H"})", MAX_PREFERENCES_BYTES + 1),
       {},
       false},
      {"many keys, refused unread", many_keys(40000), {}, false},
      {"not JSON at all", std::string("\x00\x01garbage", 10), {}, false},
  };
  const fs::path kept = directory() / "preferences.json.invalid";
  for (const auto& c : cases) {
    // Clears what the previous case set aside; otherwise a valid case could find an old kept file
    // and fail. Removing a path that does not exist is not an error.
    fs::remove(kept);
    store_file(c.text);
    // The messages arrive as string views, so they are copied into strings that stay valid after
    // the callback returns.
    std::vector<std::string> said;
    EXPECT_EQ(
        load_preferences(env(), [&said](std::string_view s) { said.emplace_back(s); }).preferences,
        c.expected)
        << c.name;
    if (c.valid) {
      EXPECT_EQ(read_text(file()), c.text) << c.name << ": loading must not rewrite the file";
      EXPECT_FALSE(fs::exists(kept)) << c.name;
      EXPECT_TRUE(said.empty()) << c.name;
      continue;
    }
    EXPECT_FALSE(fs::exists(file())) << c.name << ": the next save must not overwrite it";
    EXPECT_EQ(read_text(kept), c.text) << c.name;
    ASSERT_EQ(said.size(), 1u) << c.name;
    EXPECT_NE(said[0].find(kept.string()), std::string::npos) << said[0];
  }

  // A save afterwards leaves the kept file as it was.
  PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
  ASSERT_TRUE(save_terms_acceptance(record, "2026-02-16", "1").has_value());
  // The kept file comes from the last case in the table, so this comparison depends on the case
  // order. The length 10 is given because the text begins with a NUL, which would otherwise end it
  // at once; it covers the nine written characters and the literal's closing NUL.
  EXPECT_EQ(read_text(kept), std::string("\x00\x01garbage", 10));
}

// Under the temporary-directory fallback another user may have made the
// folder first and planted a file in it.
TEST_F(PreferencesStore, RefusesAFolderThatIsNotTheUsersAlone) {
  // With TMPDIR as the only variable, the path becomes root_/vantle/preferences.json, the fallback
  // place that other users could reach first.
  const EnvLookup fallback = env_of({{"TMPDIR", root_.string()}});
  const fs::path folder = root_ / "vantle";
  const fs::path planted = folder / "preferences.json";
  const std::string text = R"({"terms":{"version":"2026-02-16","accepted_at":"1"},)"
                           R"("session_ttl_min":10080})";
  // As root this is a user id other than the test's own. For an ordinary user the value does not
  // matter, because the cases that use it are skipped.
  const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
  struct Case {
    const char* name;
    // Runs after the folder and file are in place and changes just what the case is about. A fatal
    // assertion inside leaves only this function, not the test.
    std::function<void()> prepare;
    std::string refusal;  // empty: the folder is accepted
  };
  // With a link, two owners count: that of the link and that of the folder behind it. Either one
  // being another user leads to refusal, with different wording. The link cases move the real
  // folder to "real" and put a link at its old path, so the path being loaded stays the same.
  const Case cases[] = {
      {"own private folder", [] {}, ""},
      {"another user's folder", [&] { ASSERT_EQ(::chown(folder.c_str(), other, other), 0); },
       "the folder " + folder.string() + " belongs to another user"},
      {"writable by the group",
       [&] { fs::permissions(folder, fs::perms::group_write, fs::perm_options::add); },
       "the folder " + folder.string() + " may be changed by other users"},
      {"writable by anyone",
       [&] { fs::permissions(folder, fs::perms::others_write, fs::perm_options::add); },
       "the folder " + folder.string() + " may be changed by other users"},
      {"the user's link to a private folder",
       [&] {
         fs::rename(folder, root_ / "real");
         fs::create_directory_symlink(root_ / "real", folder);
       },
       ""},
      {"the user's link to another user's folder",
       [&] {
         fs::rename(folder, root_ / "real");
         fs::create_directory_symlink(root_ / "real", folder);
         ASSERT_EQ(::chown((root_ / "real").c_str(), other, other), 0);
       },
       "the folder " + folder.string() + " belongs to another user"},
      {"another user's link to a private folder",
       [&] {
         fs::rename(folder, root_ / "real");
         fs::create_directory_symlink(root_ / "real", folder);
         // lchown changes the owner of the link itself; chown would follow it and change the
         // folder, which is the previous case.
         ASSERT_EQ(::lchown(folder.c_str(), other, other), 0);
       },
       "the folder " + folder.string() + " is another user's link"},
  };
  for (const auto& c : cases) {
    if (needs_another_user(c.name)) continue;
    // When the last case left a link here, this removes only the link, so the folder behind it has
    // to be removed separately on the next line.
    fs::remove_all(folder);
    fs::remove_all(root_ / "real");
    fs::create_directory(folder);
    // The mode is set explicitly because the one given by create_directory depends on the umask of
    // the test run.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    write_text(planted, text);
    c.prepare();
    std::vector<std::string> told;
    PreferencesRecord record(
        PREFERENCES_LOCK_POISONED,
        load_preferences(fallback, [&told](std::string_view line) { told.emplace_back(line); }));
    const bool accepted = c.refusal.empty();
    EXPECT_EQ(told, accepted ? std::vector<std::string>{}
                             : std::vector<std::string>{"The preferences are not read: " +
                                                        c.refusal + "; the defaults are used."})
        << c.name;
    EXPECT_EQ(read_session_ttl_min(record),
              accepted ? std::optional<std::uint64_t>(10080) : std::nullopt)
        << c.name;
    // A refusal at load time must also hold for saving. The setter returns the bare reason,
    // without the sentence that surrounds it in the load message, and the planted file keeps its
    // text.
    auto saved = set_hotkey(record, "Alt+Shift+P");
    EXPECT_EQ(saved.has_value(), accepted) << c.name;
    if (!accepted) {
      EXPECT_EQ(saved.error(), c.refusal) << c.name;
      EXPECT_EQ(read_text(planted), text) << c.name << ": the planted file is left as it is";
    }
  }
}

// Below the user's own configuration folder nobody else can have made the
// folder: one the user made under umask 002 is made private, not refused.
TEST_F(PreferencesStore, TightensTheUsersOwnGroupWritableFolder) {
  const fs::path folder = directory();
  const std::string text = R"({"session_ttl_min":10080})";
  const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
  const std::string tightened = "The preferences folder " + folder.string() +
                                " could be changed by its group; it is now private to you "
                                "(mode 0700).";
  struct Case {
    const char* name;
    // The folder's mode before loading. Two bits decide the outcome for the user's own folder:
    // write for others (0002) means refusal with the mode unchanged, and write for the group
    // (0020) alone means tightening to 0700. So 0775 becomes 0700, 0757 is refused, and 0755 has
    // neither bit and stays as it is.
    unsigned mode;
    std::function<void()> prepare;
    std::string told;     // the one line said, if any
    std::string refusal;  // empty: the folder is accepted
    unsigned mode_after;
  };
  const Case cases[] = {
      {"private", 0700, [] {}, "", "", 0700},
      {"readable by all", 0755, [] {}, "", "", 0755},
      {"made under umask 002", 0775, [] {}, tightened, "", 0700},
      {"writable by the group only", 0730, [] {}, tightened, "", 0700},
      {"writable by anyone", 0777, [] {}, "",
       "the folder " + folder.string() + " may be changed by other users", 0777},
      {"writable by others but not the group", 0757, [] {}, "",
       "the folder " + folder.string() + " may be changed by other users", 0757},
      {"another user's, writable by the group", 0775,
       [&] { ASSERT_EQ(::chown(folder.c_str(), other, other), 0); }, "",
       "the folder " + folder.string() + " belongs to another user", 0775},
      {"the user's link to a folder made under umask 002", 0775,
       [&] {
         fs::rename(folder, root_ / "real");
         fs::create_directory_symlink(root_ / "real", folder);
       },
       tightened, "", 0700},
  };
  for (const auto& c : cases) {
    if (needs_another_user(c.name)) continue;
    fs::remove_all(folder);
    fs::remove_all(root_ / "real");
    fs::create_directories(folder);
    write_text(file(), text);
    // Set after the file is written and with replace, so the folder has exactly the mode of the
    // case whatever the umask is.
    fs::permissions(folder, static_cast<fs::perms>(c.mode), fs::perm_options::replace);
    c.prepare();
    std::vector<std::string> told;
    PreferencesRecord record(
        PREFERENCES_LOCK_POISONED,
        load_preferences(env(), [&told](std::string_view line) { told.emplace_back(line); }));
    const bool accepted = c.refusal.empty();
    std::vector<std::string> expected_told;
    if (!c.told.empty()) expected_told.push_back(c.told);
    if (!accepted) {
      expected_told.push_back("The preferences are not read: " + c.refusal +
                              "; the defaults are used.");
    }
    EXPECT_EQ(told, expected_told) << c.name;
    // Checked before any save, which shows that loading itself tightens the folder. In the link
    // case the mode seen is that of the real folder, since mode_of follows links.
    EXPECT_EQ(mode_of(folder), c.mode_after) << c.name;
    EXPECT_EQ(read_session_ttl_min(record),
              accepted ? std::optional<std::uint64_t>(10080) : std::nullopt)
        << c.name;
    auto saved = set_hotkey(record, "Alt+Shift+P");
    EXPECT_EQ(saved.has_value(), accepted) << c.name;
    if (accepted) {
      EXPECT_EQ(read_preferences_file(file()).hotkey, "Alt+Shift+P") << c.name;
    } else {
      EXPECT_EQ(saved.error(), c.refusal) << c.name;
      EXPECT_EQ(read_text(file()), text) << c.name << ": the file is left as it is";
    }
  }
}

// Dotfile managers keep the real file elsewhere and put a link in its place.
TEST_F(PreferencesStore, ReadsAndWritesThroughTheUsersOwnLinkOnly) {
  const fs::path dotfiles = root_ / "dotfiles";
  const fs::path target = dotfiles / "vantle.json";
  const std::string stored = R"({"hotkey":"Control+Alt+K"})";
  const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    // True if loading and saving are expected to go through the link to the target. If false,
    // loading gives absent values and a save puts a plain file where the link was.
    bool followed;
  };
  // The folder that holds the target is judged too: writable by the group (0775) is accepted,
  // writable by anyone (0777) is not. A chain of links is followed as long as each part belongs to
  // the user.
  const Case cases[] = {
      {"the user's link to the user's file", [] {}, true},
      {"in a dotfile folder made under umask 002",
       [&] { fs::permissions(dotfiles, fs::perms(0775), fs::perm_options::replace); }, true},
      {"the user's link to a link to the user's file",
       [&] {
         // Builds the chain preferences.json, second-link, vantle.json. The link made by the loop
         // has to be removed first, because create_symlink fails if the path is taken.
         fs::create_symlink(target, dotfiles / "second-link");
         fs::remove(file());
         fs::create_symlink(dotfiles / "second-link", file());
       },
       true},
      {"the file's folder is writable by anyone",
       [&] { fs::permissions(dotfiles, fs::perms(0777), fs::perm_options::replace); }, false},
      {"a link to a folder",
       [&] {
         fs::remove(file());
         fs::create_directory_symlink(dotfiles, file());
       },
       false},
      {"a dangling link", [&] { fs::remove(target); }, false},
      {"a link to another user's file",
       [&] { ASSERT_EQ(::chown(target.c_str(), other, other), 0); }, false},
      {"another user's link", [&] { ASSERT_EQ(::lchown(file().c_str(), other, other), 0); }, false},
  };
  for (const auto& c : cases) {
    if (needs_another_user(c.name)) continue;
    fs::remove_all(directory());
    fs::remove_all(dotfiles);
    fs::create_directories(directory());
    fs::create_directories(dotfiles);
    fs::permissions(dotfiles, fs::perms(0700), fs::perm_options::replace);
    write_text(target, stored);
    fs::create_symlink(target, file());
    c.prepare();
    // Taken after prepare, because the dangling case deletes the target, and before the save, so
    // it records what the save found.
    const bool target_was_there = fs::exists(target);

    PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
    EXPECT_EQ(read_hotkey(record),
              c.followed ? std::optional<std::string>("Control+Alt+K") : std::nullopt)
        << c.name;
    // The save succeeds in both outcomes; they differ in where it writes and in which earlier
    // values it keeps.
    ASSERT_TRUE(set_session_ttl_min(record, 480).has_value()) << c.name;

    if (c.followed) {
      EXPECT_TRUE(fs::is_symlink(file())) << c.name << ": the link is kept";
      // The hotkey read through the link is written back together with the new timeout, so
      // following the link loses no stored choice.
      EXPECT_EQ(read_text(target), format_preferences({std::nullopt, 480, "Control+Alt+K"}))
          << c.name;
      EXPECT_TRUE(leftovers().empty()) << c.name;
      // The target's folder is searched as well as the preferences folder, since a temporary file
      // for a linked target may be made beside the target.
      for (const auto& entry : fs::directory_iterator(dotfiles)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".vantle.json."))
            << c.name << ": temporary file left in the target's folder";
      }
    } else {
      EXPECT_FALSE(fs::is_symlink(file())) << c.name << ": a plain file replaces the link";
      // The hotkey is absent here because the target was never read, so its value must not slip
      // into the new file.
      EXPECT_EQ(read_text(file()), format_preferences({std::nullopt, 480, std::nullopt})) << c.name;
      if (target_was_there) {
        EXPECT_EQ(read_text(target), stored) << c.name << ": the target is left alone";
      }
    }
  }
}

// A FIFO and then a directory stand at the file's path. Opening a FIFO for reading normally waits
// for a writer, so a loader that did this would hang the test instead of failing it.
TEST_F(PreferencesStore, SomethingOtherThanARegularFileCountsAsMissing) {
  fs::create_directories(directory());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);  // opening it for reading must not block
  EXPECT_EQ(load_preferences(env()).preferences, UserPreferences{});
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_EQ(load_preferences(env()).preferences, UserPreferences{});
}

TEST_F(PreferencesStore, SavedChoicesSurviveARestartAndUnknownKeysAreDropped) {
  store_file(R"({"hotkey":"Alt+Shift+P","from_a_newer_version":{"x":1}})");
  {
    // The record lives only inside this block. What is compared afterwards has to come from the
    // file, which is how the test imitates a restart.
    PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
    EXPECT_EQ(read_hotkey(record), "Alt+Shift+P");
    ASSERT_TRUE(set_session_ttl_min(record, 480).has_value());
    ASSERT_TRUE(save_terms_acceptance(record, "2026-02-16", "1767225600").has_value());
    ASSERT_TRUE(set_hotkey(record, "Control+Alt+K").has_value());
    ASSERT_TRUE(set_clipboard_clear_sec(record, 30).has_value());
    ASSERT_TRUE(set_lock_on_screen_lock(record, true).has_value());
    ASSERT_TRUE(set_show_site_icons(record, false).has_value());
    ASSERT_TRUE(set_bw_path(record, "/home/ada/.npm-global/bin/bw").has_value());
    ASSERT_TRUE(set_typing_enabled(record, false).has_value());
  }
  // The full text matches the layout of the eight known fields, which also proves that
  // from_a_newer_version is gone after saving.
  EXPECT_EQ(read_text(file()), format_preferences(all_chosen()));
  EXPECT_EQ(load_preferences(env()).preferences, all_chosen());

  PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
  ASSERT_TRUE(clear_terms_acceptance(record).has_value());
  EXPECT_EQ(read_terms(record), std::nullopt);
  // Passing nullopt withdraws a choice. The reload below must show null for exactly the cleared
  // fields, while the timeout, hotkey and the three booleans keep their values.
  ASSERT_TRUE(set_clipboard_clear_sec(record, std::nullopt).has_value());
  ASSERT_TRUE(set_bw_path(record, std::nullopt).has_value());
  EXPECT_EQ(load_preferences(env()).preferences,
            (UserPreferences{std::nullopt, 480, "Control+Alt+K", std::nullopt, true, false,
                             std::nullopt, false}));
  EXPECT_NE(read_text(file()).find("\"terms\": null"), std::string::npos);
}

TEST_F(PreferencesStore, FailedSaveKeepsThePreviousValuesInMemory) {
  // A regular file where a directory is needed makes the save fail even for root.
  write_text(root_ / "blocker", "");
  const fs::path blocked = root_ / "blocker" / "app.vantle" / "preferences.json";
  // The state is built by hand, since nothing could be loaded from a path that runs through a
  // regular file. The record thus starts with known values that the failing saves must not
  // disturb.
  PreferencesRecord record(PREFERENCES_LOCK_POISONED, PreferencesState{blocked, all_chosen()});

  struct Step {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the record
    // as its argument.
    SaveResult (*update)(PreferencesRecord&);
  };
  const Step steps[] = {
      {"hotkey", [](PreferencesRecord& r) { return set_hotkey(r, "Alt+Shift+P"); }},
      {"timeout", [](PreferencesRecord& r) { return set_session_ttl_min(r, 1440); }},
      {"new terms", [](PreferencesRecord& r) { return save_terms_acceptance(r, "2027", "2"); }},
      {"cleared terms", [](PreferencesRecord& r) { return clear_terms_acceptance(r); }},
      {"clearing time", [](PreferencesRecord& r) { return set_clipboard_clear_sec(r, 10); }},
      {"screen lock", [](PreferencesRecord& r) { return set_lock_on_screen_lock(r, false); }},
      {"site icons", [](PreferencesRecord& r) { return set_show_site_icons(r, true); }},
      {"bw path", [](PreferencesRecord& r) { return set_bw_path(r, "/usr/bin/bw"); }},
      {"typing", [](PreferencesRecord& r) { return set_typing_enabled(r, true); }},
  };
  // Each step asks for a value that differs from all_chosen(), for example 1440 against 480, so a
  // change kept in memory after the failed save would show. All steps share one record, and the
  // comparison after each one covers all fields.
  for (const auto& step : steps) {
    const SaveResult saved = step.update(record);
    ASSERT_FALSE(saved.has_value()) << step.name;
    EXPECT_EQ(saved.error(), "Not a directory") << step.name;
    EXPECT_EQ(record.with([](PreferencesState& s) { return s.preferences; }), all_chosen())
        << step.name;
  }
}

TEST_F(PreferencesStore, FailedReplaceLeavesNoTemporaryFileBehind) {
  // Loading counts this directory as a missing file, so the record starts out empty and the
  // trouble appears only when saving.
  fs::create_directories(file());  // the rename onto a directory fails
  PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
  const SaveResult saved = set_hotkey(record, "Alt+Shift+P");
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Is a directory");
  // The hotkey must not stay in memory either, or the program would show a choice that is lost at
  // the next start.
  EXPECT_EQ(read_hotkey(record), std::nullopt);
  EXPECT_TRUE(leftovers().empty());
}

// Writers 0 and 2 set timeouts (0 to 9 and 200 to 209), writers 1 and 3 set hotkeys (numbers 100
// to 109 and 300 to 309). Which value ends up last is open, so the test compares the file with
// memory and not with a fixed result. If changing the values and writing the file were not one
// step, an older state could be written over a newer one and the two would differ.
TEST_F(PreferencesStore, ConcurrentUpdatesLeaveFileAndMemoryAlike) {
  PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env()));
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 4; ++writer) {
    // The record is shared by reference, but writer is copied, because the loop changes it while
    // the threads are starting.
    writers.emplace_back([&record, writer] {
      for (int i = 0; i < 10; ++i) {
        if (writer % 2 == 0) {
          EXPECT_TRUE(set_session_ttl_min(record, 100 * writer + i).has_value());
        } else {
          EXPECT_TRUE(
              set_hotkey(record, "Alt+Shift+" + std::to_string(writer * 100 + i)).has_value());
        }
      }
    });
  }
  // All threads must finish before the final comparison, and a std::thread destroyed while still
  // joinable would end the program.
  for (auto& writer : writers) writer.join();
  const UserPreferences in_memory = record.with([](PreferencesState& s) { return s.preferences; });
  EXPECT_EQ(load_preferences(env()).preferences, in_memory);
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace vantle
