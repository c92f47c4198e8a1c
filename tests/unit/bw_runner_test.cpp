/*
 * Tests how the bw program is found, started, watched and stopped, and how its output and exit
 * become a result or an error. Most cases put a shell script or the fixture program behind
 * VANTLE_BW_PATH, call run_bw or something built on it, and compare the outcome with exact text.
 * Environment variables, the chosen program and this process's children belong to the whole
 * process, so helper objects undo each change when a test ends, and tests must not overlap within
 * one process. Scripts write their pids to files beside themselves, which lets a test look for the
 * process after the call has returned.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bw/adopted_children.h"
#include "bw/answer_shape.h"
#include "bw/check.h"
#include "bw/child_environment.h"
#include "bw/child_process.h"
#include "bw/ensure_success.h"
#include "bw/locate.h"
#include "bw/per_call_client.h"
#include "bw/resident_serve.h"
#include "bw/run_bw.h"
#include "bw/sync.h"
#include "core/child_subreaper.h"
#include "core/text.h"
#include "support/queue_host.h"

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// As the program does at start: what a child leaves behind comes back to us.
const bool subreaper = become_child_subreaper();

// Sets and unsets variables for one test, restoring what was there before.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  // A copy would hold the same saved values and put them back a second time, perhaps over a change
  // made in between.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    // Newest first, because a name changed twice has two entries and the older one holds the
    // original. With PATH=/a set to /b and then /c, the entries are /a and /b; going backwards
    // restores /b, then /a.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      // An absent value means the variable did not exist. Restoring it as an empty string would
      // differ, since a program can tell unset from empty.
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

  // Saves before overwriting; in the other order the new value would be recorded as the old one.
  // setenv copies both strings, so temporaries may be passed.
  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    // The pointer leads into the live environment, which the setenv or unsetenv that follows may
    // change, so the next line copies the text into a string.
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  // A vector rather than a map, since the order of changes and repeated names both matter to the
  // destructor.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Owns a new, uniquely named folder and deletes it with all its contents when it goes out of
// scope, also when an ASSERT leaves the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // that ends in them.
    std::string pattern = (fs::temp_directory_path() / "vantle-bw-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // With two owners, the first one destroyed would delete the folder under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  [[nodiscard]] fs::path operator/(std::string_view name) const { return path_ / name; }
  [[nodiscard]] const fs::path& path() const { return path_; }

  // Creates the folders named in `name` as well, so "bin/bw" works in an empty folder. The mode is
  // set with chmod after writing, which the umask does not touch, and the full path is returned.
  fs::path write(std::string_view name, std::string_view text, mode_t mode = 0644) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement. That matters for
    // scripts: Linux refuses to execute a file that is still open for writing.
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), mode);
    return file;
  }

 private:
  fs::path path_;
};

// A file that does not exist reads as an empty string instead of failing. The loops that wait for
// a child to write its pid, and FakeBw::calls before a first call, depend on that.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Joins kind and message, as in "failed: bw output too large", so one comparison checks both.
std::string message_of(const CommandError& error) {
  return std::string(error_kind_text(error.kind)) + ": " + error.message;
}

// The fake bw from tests/fixtures, answering from a scenario written by the
// test and logging every call it gets.
class FakeBw {
 public:
  explicit FakeBw(const Json& rules) {
    // The rules array is wrapped in an object under "rules", and the file is written before the
    // variables below name it.
    const fs::path scenario = dir_.write("scenario.json", Json{{"rules", rules}}.dump());
    env_.set("VANTLE_BW_PATH", VANTLE_FAKE_BW);
    env_.set("FAKE_BW_SCENARIO", scenario.string());
    env_.set("FAKE_BW_LOG", (dir_ / "calls.log").string());
    // Removes a value that the shell running the tests may have exported, so the fixture sees only
    // what this test arranged.
    env_.unset("FAKE_BW_STATE");
  }

  // Returns one entry for each log line, in the order the calls were logged. Without a log file
  // the result is empty, so a test can check the count before it indexes.
  [[nodiscard]] std::vector<Json> calls() const {
    std::vector<Json> result;
    std::istringstream lines(read_file(dir_ / "calls.log"));
    for (std::string line; std::getline(lines, line);) result.push_back(Json::parse(line));
    return result;
  }

  // Lends out the fixture's own scope, so variables a test adds are restored together with the
  // ones set here.
  ScopedEnv& env() { return env_; }

 private:
  // Declared before the environment and therefore destroyed after it: the variables stop naming
  // files in this folder before the folder is deleted.
  TempDir dir_;
  ScopedEnv env_;
};

// An install of bw this machine has outside any home folder, which would be
// found before what a test puts in place.
std::optional<std::string> installed_bw_outside_home() {
  // exists follows symbolic links, so a link whose target is gone does not count as an install.
  for (std::string_view path : BW_INSTALL_PATHS) {
    if (fs::exists(path)) return std::string(path);
  }
  if (fs::exists("/snap/bin/bw")) return "/snap/bin/bw";
  return std::nullopt;
}

// The kind "missing" message when VANTLE_BW_PATH names a program that is
// not there.
std::string override_not_found(const std::string& value) {
  // The whole sentence is spelled out, so a change of wording in the program has to be repeated
  // here, once for all the tests that use it.
  return "Bitwarden CLI (bw) not found in PATH: VANTLE_BW_PATH names " + value +
         ", where there is no program. Set VANTLE_BW_PATH to the full path of bw, or unset it to "
         "let Vantle look for bw, and start Vantle again.";
}

// Lets a test write the arguments as a braced list. The spans point into arrays that live until
// the calling expression ends, which is after run_bw has returned, so nothing may keep them
// longer.
Result<CliOutput> run(std::initializer_list<std::string_view> args,
                      std::initializer_list<EnvPair> env = {}) {
  return run_bw(std::span(args.begin(), args.size()), std::span(env.begin(), env.size()));
}

// --- locating bw -------------------------------------------------------

TEST(BwLocate, OverrideIsTrimmedAndUnquotedOnceOrFallsThrough) {
  TempDir dir;
  // The single install path that exists. A value that counts as "no override" therefore yields
  // this path, which tells it apart from an accepted one.
  const fs::path fallback = dir.write("bw", "");
  const std::array<std::string_view, 1> candidates = {fallback.native()};
  const std::string fallback_text = fallback.string();

  struct Case {
    const char* name;
    std::optional<std::string_view> value;
    std::string expected;
  };
  // Blanks go first, then one matching pair of quotes, then the blanks that were inside it. So
  // '"/opt/bw"' loses only its single quotes and keeps the double ones, and a lone ' stays,
  // because one character cannot be both ends of a pair. A value with nothing left, or one that is
  // not valid UTF-8, falls through to the install path. An accepted value is returned without a
  // look at the disk.
  const Case cases[] = {
      {"unset", std::nullopt, fallback_text},
      {"single quotes with blanks", "  '/opt/bw dir/bw'  ", "/opt/bw dir/bw"},
      {"double quotes", "\"/opt/bw\"", "/opt/bw"},
      {"blanks inside quotes", "\" /opt/bw\t\"", "/opt/bw"},
      {"unicode blanks", "\u00a0\u2003/opt/bw\u3000\n", "/opt/bw"},
      {"only one pair removed", "'\"/opt/bw\"'", "\"/opt/bw\""},
      {"mixed quotes kept", "\"/opt/bw'", "\"/opt/bw'"},
      {"one quote is not unquoted", "'", "'"},
      {"bare name", "my-bw", "my-bw"},
      {"missing file is not checked", "/nonexistent/bw", "/nonexistent/bw"},
      {"two double quotes", "\"\"", fallback_text},
      {"quoted blanks", "' \t '", fallback_text},
      {"blanks only", " \t\n", fallback_text},
      {"empty", "", fallback_text},
      {"not UTF-8", "/opt/\xff/bw", fallback_text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locate_bw_in(c.value, candidates), c.expected) << c.name;
  }
}

TEST(BwLocate, FirstExistingInstallPathWinsAndDanglingLinksDoNotCount) {
  TempDir dir;
  const fs::path file = dir.write("file", "");
  fs::create_directory(dir / "directory");
  // The target is not created anywhere in this test, which makes the link dangling.
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_symlink(file, dir / "link");
  const std::string missing = (dir / "missing").string();
  const std::string dangling = (dir / "dangling").string();
  const std::string directory = (dir / "directory").string();
  const std::string link = (dir / "link").string();
  const std::string plain = file.string();

  struct Case {
    const char* name;
    // Views into the strings declared above, which have to outlive the table.
    std::vector<std::string_view> candidates;
    std::string expected;
  };
  // An install path only has to exist after links are followed; its type is not looked at, so a
  // directory counts too. The answer is the candidate as given, so a link is returned as the link
  // and not as its target. With no match the bare name "bw" is left.
  const Case cases[] = {
      {"dangling link skipped", {dangling, missing, plain}, plain},
      {"link to a file counts", {missing, link, plain}, link},
      {"directory counts", {directory, plain}, directory},
      {"none exists", {missing, dangling}, "bw"},
      {"no candidates", {}, "bw"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locate_bw_in(std::nullopt, c.candidates), c.expected) << c.name;
  }
}

// One file of a fake home: executable unless a mode is given; a text
// "->target" makes a symbolic link instead.
struct HomeFile {
  std::string name;
  std::string text;
  // Has no effect on a link, which is created without a mode of its own.
  mode_t mode = 0755;
};

// Creates the files in the order given, with their parent folders. A link may be made before its
// target or without one, and a relative target counts from the link's own folder: "->../lib/x" at
// .local/bin/bw leads to .local/lib/x.
void build_home(const TempDir& home, const std::vector<HomeFile>& files) {
  for (const HomeFile& file : files) {
    fs::create_directories((home / file.name).parent_path());
    if (file.text.starts_with("->")) {
      // Drops the two characters of the "->" mark and stores the rest as the target, unresolved.
      fs::create_symlink(file.text.substr(2), home / file.name);
    } else {
      home.write(file.name, file.text, file.mode);
    }
  }
}

TEST(BwLocate, FindsBwWhereOneUsersInstallPutsIt) {
  // That path is fixed and cannot be redirected to a temporary folder, so a real bw there could
  // turn up in place of the expected results.
  if (fs::exists("/snap/bin/bw")) GTEST_SKIP() << "/snap/bin/bw exists on this machine";
  const std::string script = "#!/usr/bin/env node\n";
  struct Layout {
    const char* name;
    std::vector<HomeFile> files;
    std::string expected;  // below the home, or "bw" for the bare name
  };
  // Several rows hold a tempting wrong answer. As text, v9.11.2 sorts after v20.11.1, but as
  // numbers 20 beats 18 and 9. v22.1.0 is newer still yet has only node, so the search goes on to
  // v20.11.1. With two prefix lines in .npmrc the later one counts, although old/bin/bw exists as
  // well. A relative prefix is ignored, which leaves the bare name.
  const Layout layouts[] = {
      {"npm prefix ~/.npm-global", {{".npm-global/bin/bw", script}}, ".npm-global/bin/bw"},
      {"~/.local/bin", {{".local/bin/bw", script}}, ".local/bin/bw"},
      {"~/.npm-global before ~/.local/bin",
       {{".local/bin/bw", script}, {".npm-global/bin/bw", script}},
       ".npm-global/bin/bw"},
      {"prefix from ~/.npmrc with ~",
       {{".npmrc", "; comment\nregistry=https://r.example\nprefix=~/npm-packages\n", 0644},
        {"npm-packages/bin/bw", script}},
       "npm-packages/bin/bw"},
      {"the last prefix of ~/.npmrc, quoted and spaced",
       {{".npmrc", "prefix=~/old\n  prefix = \"~/npm\"  \n", 0644},
        {"old/bin/bw", script},
        {"npm/bin/bw", script}},
       "npm/bin/bw"},
      {"newest nvm Node, compared as numbers",
       {{".nvm/versions/node/v9.11.2/bin/bw", script},
        {".nvm/versions/node/v20.11.1/bin/bw", script},
        {".nvm/versions/node/v18.20.4/bin/bw", script}},
       ".nvm/versions/node/v20.11.1/bin/bw"},
      {"newest nvm Node that has bw",
       {{".nvm/versions/node/v22.1.0/bin/node", script},
        {".nvm/versions/node/v20.11.1/bin/bw", script}},
       ".nvm/versions/node/v20.11.1/bin/bw"},
      {"Volta's shim",
       {{".volta/bin/bw",
         "\x7f"
         "ELF"}},
       ".volta/bin/bw"},
      {"a link to npm's package counts",
       {{".local/lib/node_modules/@bitwarden/cli/build/bw.js", script},
        {".local/bin/bw", "->../lib/node_modules/@bitwarden/cli/build/bw.js"}},
       ".local/bin/bw"},
      {"not executable, or dangling, is skipped",
       {{".npm-global/bin/bw", script, 0644},
        {".local/bin/bw", "->nowhere"},
        {".volta/bin/bw", script}},
       ".volta/bin/bw"},
      {"nothing installed", {{".npmrc", "prefix=relative/path\n", 0644}}, "bw"},
  };
  for (const Layout& layout : layouts) {
    // A new home for each row; files left from an earlier row would be found by the later ones.
    TempDir home;
    build_home(home, layout.files);
    // The home has a random name, so the full path can only be put together here. The bare name
    // stays as it is.
    const std::string expected = layout.expected == "bw" ? "bw" : (home / layout.expected).string();
    // No override, no install paths and an empty PATH leave the user's folders as the only source.
    EXPECT_EQ(locate_bw_in(std::nullopt, {}, "", bw_user_folders(home.path())), expected)
        << layout.name;
  }
}

TEST(BwLocate, PathComesAfterTheInstallPathsAndBeforeTheUsersInstalls) {
  TempDir dir;
  // The files differ in mode on purpose. installed-bw lacks the execute bit and still wins as an
  // install path, while the equally unexecutable bw in the PATH folder is passed over.
  build_home(dir, {{"path-bin/bw", ""},
                   {"user-bin/bw", ""},
                   {"not-executable/bw", "", 0644},
                   {"installed-bw", "", 0644}});
  const std::vector<fs::path> user_folders = {dir / "user-bin"};
  const std::string installed = (dir / "installed-bw").string();
  const std::array<std::string_view, 1> install_paths = {installed};
  // Four entries: a relative one, a folder whose bw is not executable, an empty one between the
  // two colons, and the usable one. The first three must be skipped for path-bin to be reached.
  const std::string path_variable =
      "relative:" + (dir / "not-executable").string() + "::" + (dir / "path-bin").string();

  // From here one source is taken away at a time: with an install path that wins, without it PATH
  // does, and with only a relative PATH entry the user's folder is left.
  EXPECT_EQ(locate_bw_in(std::nullopt, install_paths, path_variable, user_folders), installed);
  EXPECT_EQ(locate_bw_in(std::nullopt, {}, path_variable, user_folders),
            (dir / "path-bin/bw").string());
  EXPECT_EQ(locate_bw_in(std::nullopt, {}, "relative", user_folders),
            (dir / "user-bin/bw").string());
  // With every source present the override wins, even though nothing exists at that path.
  EXPECT_EQ(locate_bw_in("/explicit/bw", install_paths, path_variable, user_folders),
            "/explicit/bw");
}

TEST(BwLocate, FindsTheNodeBesideANodeScript) {
  // A script that starts through env needs node on the child's PATH. When node lies beside bw but
  // outside PATH, the start works only if its folder is added, and this is the folder looked for
  // here.
  const std::string script = "#!/usr/bin/env node\nrequire('x');\n";
  const std::string nvm = ".nvm/versions/node/v20.11.1/";
  const std::string package = "lib/node_modules/@bitwarden/cli/build/bw.js";
  struct Layout {
    const char* name;
    std::vector<HomeFile> files;
    std::string bw;
    std::string expected;  // the folder below the home, empty for none
  };
  // The second row separates the link's folder from the package's: bin/bw is a link into an nvm
  // package, and the answer is nvm's bin folder, where node is. No folder is given when node is
  // absent or not executable, when the file is a shell script or a binary, or when the first line
  // names node by its full path and so needs no search.
  const Layout layouts[] = {
      {"nvm's bin folder",
       {{nvm + package, script}, {nvm + "bin/node", ""}, {nvm + "bin/bw", "->../" + package}},
       nvm + "bin/bw",
       nvm + "bin"},
      {"a link from elsewhere into an nvm package",
       {{nvm + package, script}, {nvm + "bin/node", ""}, {"bin/bw", "->../" + nvm + package}},
       "bin/bw",
       nvm + "bin"},
      {"env with options",
       {{"bin/bw", "#!/usr/bin/env -S node --no-deprecation\n"}, {"bin/node", ""}},
       "bin/bw",
       "bin"},
      {"no Node beside it", {{"bin/bw", script}}, "bin/bw", ""},
      {"Node beside it is not executable",
       {{"bin/bw", script}, {"bin/node", "", 0644}},
       "bin/bw",
       ""},
      {"a shell script", {{"bin/bw", "#!/bin/sh\n"}, {"bin/node", ""}}, "bin/bw", ""},
      {"a program",
       {{"bin/bw",
         "\x7f"
         "ELF\x02\x01"},
        {"bin/node", ""}},
       "bin/bw",
       ""},
      {"Node named by its own path",
       {{"bin/bw", "#!/opt/node/bin/node\n"}, {"bin/node", ""}},
       "bin/bw",
       ""},
  };
  for (const Layout& layout : layouts) {
    TempDir home;
    build_home(home, layout.files);
    // An empty text stands for "no folder". Joined to the home it would name the home itself, so
    // it is turned into nullopt first.
    const std::optional<std::string> expected =
        layout.expected.empty() ? std::nullopt
                                : std::optional<std::string>((home / layout.expected).string());
    EXPECT_EQ(node_folder_for(home / layout.bw), expected) << layout.name;
  }
  // A bare name says nothing about a folder, so there is no place to look beside it.
  EXPECT_EQ(node_folder_for("bw"), std::nullopt);
}

// Changes the variable between two calls in one process. A value remembered from the first call
// would make the second comparison fail.
TEST(BwLocate, ReadsTheOverrideFromTheEnvironmentOnEveryCall) {
  ScopedEnv env;
  env.set("VANTLE_BW_PATH", "  '/opt/first/bw'  ");
  EXPECT_EQ(locate_bw(), "/opt/first/bw");
  env.set("VANTLE_BW_PATH", "/opt/second/bw");
  EXPECT_EQ(locate_bw(), "/opt/second/bw");
}

// --- starting the child -----------------------------------------------

TEST(BwRunner, StartsTheOverridePathOrReportsWhyItCannot) {
  TempDir dir;
  fs::create_directory(dir / "with blank");
  const fs::path script = dir.write("with blank/bw", "#!/bin/sh\necho 2026.6.0\n", 0755);
  const fs::path not_executable = dir.write("bw-not-executable", "#!/bin/sh\necho hi\n", 0644);
  fs::create_directory(dir / "bw-directory");
  // The text for EACCES, number 13 on Linux. Executing a directory gives the same error as a file
  // without any execute bit, and that holds for root too.
  const std::string permission_denied = "Failed to execute bw: Permission denied (os error 13)";

  struct Case {
    const char* name;
    std::string override_value;
    std::string expected;  // "ok" or kind: message
  };
  // Only a path with nothing there is "missing". A path that exists but cannot be executed is
  // "spawn_failed", with the reason from the system.
  const Case cases[] = {
      {"quoted with blanks", "  '" + script.string() + "'  ", "ok"},
      {"missing file", (dir / "absent" / "bw").string(),
       "missing: " + override_not_found((dir / "absent" / "bw").string())},
      {"directory", (dir / "bw-directory").string(), "spawn_failed: " + permission_denied},
      {"not executable", not_executable.string(), "spawn_failed: " + permission_denied},
      {"bare name not on PATH", "vantle-test-no-such-bw",
       "missing: " + override_not_found("vantle-test-no-such-bw")},
  };
  ScopedEnv env;
  // PATH holds nothing but the test folder, so the bare name cannot be found by accident. The
  // script still runs, since its interpreter is given by full path and echo is built into the
  // shell.
  env.set("PATH", dir.path().string());
  for (const Case& c : cases) {
    env.set("VANTLE_BW_PATH", c.override_value);
    auto output = run({"--version"});
    const std::string got = output ? "ok" : message_of(output.error());
    EXPECT_EQ(got, c.expected) << c.name;
    // Exit status alone would not show which program ran; the printed version does.
    if (output) {
      EXPECT_EQ(output->standard_output.view(), "2026.6.0\n") << c.name;
    }
  }
}

TEST(BwRunner, MissingBwNamesWhereItWasLookedForAndHowToPointAtIt) {
  // A real bw in one of the fixed places would be found, and there would be no error to check.
  if (const auto installed = installed_bw_outside_home()) {
    GTEST_SKIP() << *installed << " exists on this machine";
  }
  TempDir home;
  // The prefix has to show up in the message as ~/npm/bin, between ~/.local/bin and the nvm
  // folders.
  home.write(".npmrc", "prefix=~/npm\n");
  ScopedEnv env;
  env.unset("VANTLE_BW_PATH");
  // A folder that is not created: PATH is set, but nothing can be found through it.
  env.set("PATH", (home / "empty").string());
  // Moves the search in the user's folders into the empty test home, away from the installs of
  // whoever runs the tests.
  env.set("HOME", home.path().string());
  auto output = run({"--version"});
  ASSERT_FALSE(output);
  EXPECT_EQ(message_of(output.error()),
            "missing: Bitwarden CLI (bw) not found in PATH. Looked in /usr/local/bin, /usr/bin, "
            "/opt/homebrew/bin, the folders of PATH, ~/.npm-global/bin, ~/.local/bin, ~/npm/bin, "
            "~/.nvm/versions/node/*/bin, ~/.volta/bin and /snap/bin. Install bw in one of them, "
            "or enter the full path of bw in the \"Bitwarden CLI\" field in Settings (or set "
            "VANTLE_BW_PATH to it and start Vantle again).");
}

// Forgets the program chosen in the settings when a test ends.
struct ForgetChosenProgram {
  ForgetChosenProgram() = default;
  // The choice is kept for the whole process. Clearing it in a destructor also covers a test that
  // stops halfway, so later tests search as usual again.
  ~ForgetChosenProgram() { use_chosen_bw_program(std::nullopt); }
  ForgetChosenProgram(const ForgetChosenProgram&) = delete;
  ForgetChosenProgram& operator=(const ForgetChosenProgram&) = delete;
};

TEST(BwRunner, TheChosenProgramComesAfterTheOverrideAndBeforeTheSearch) {
  TempDir dir;
  // Each script prints a different version, so the output tells which of the three programs was
  // started.
  const fs::path chosen = dir.write("chosen/bw", "#!/bin/sh\necho 2026.7.1\n", 0755);
  const fs::path on_path = dir.write("path/bw", "#!/bin/sh\necho 2026.1.0\n", 0755);
  const fs::path overriding = dir.write("override/bw", "#!/bin/sh\necho 2026.9.9\n", 0755);
  const fs::path gone = dir / "gone" / "bw";
  struct Case {
    const char* name;
    std::optional<std::string> override_value;
    std::optional<fs::path> chosen;
    std::string expected;  // the version printed, or kind: message
  };
  // An override made only of blanks counts as none, so the choice applies. A choice that points to
  // nothing is an error naming the settings field, although a working bw is on PATH; otherwise a
  // different program than the chosen one would run unnoticed.
  const Case cases[] = {
      {"nothing chosen: the search finds PATH's", std::nullopt, std::nullopt, "2026.1.0"},
      {"the choice wins over PATH", std::nullopt, chosen, "2026.7.1"},
      {"blank override: the choice", "  ", chosen, "2026.7.1"},
      {"the override wins over the choice", overriding.string(), chosen, "2026.9.9"},
      {"a chosen program that went away is not replaced by PATH's", std::nullopt, gone,
       "missing: Bitwarden CLI (bw) not found in PATH: the \"Bitwarden CLI\" field in Settings "
       "names " +
           gone.string() +
           ", where there is no program. Enter the full path of bw there, or empty the field to "
           "let Vantle look for bw."},
  };
  ScopedEnv env;
  env.set("PATH", (dir / "path").string());
  // This folder contains none of the places where a user's install is looked for, so only PATH can
  // answer the search.
  env.set("HOME", dir.path().string());
  const ForgetChosenProgram forget;
  for (const Case& c : cases) {
    if (c.override_value) {
      env.set("VANTLE_BW_PATH", *c.override_value);
    } else {
      env.unset("VANTLE_BW_PATH");
    }
    // Called for each row, also with nullopt, so the choice of the row before does not carry over.
    use_chosen_bw_program(c.chosen ? std::optional<std::string>(c.chosen->string()) : std::nullopt);
    auto output = run({"--version"});
    const std::string got =
        output ? std::string(trim(output->standard_output.view())) : message_of(output.error());
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Checks the sentence shown for each kind of unusable path; nullopt means the path can be used.
// The rows go from the form of the path, over whether something is there, to what kind of thing it
// is.
TEST(BwLocate, APathTypedIntoTheSettingsMustBeAProgramTheUserCanRun) {
  TempDir dir;
  const fs::path program = dir.write("bin/bw", "#!/bin/sh\n", 0755);
  const fs::path not_executable = dir.write("bin/bw-data", "", 0644);
  ::symlink(program.c_str(), (dir / "link").c_str());
  ::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());
  ::mkfifo((dir / "fifo").c_str(), 0700);
  struct Case {
    const char* name;
    fs::path path;
    std::optional<std::string> expected;
  };
  // A path below a regular file fails differently in the system than an absent one, yet gets the
  // same sentence. The pipe was created with mode 0700, so it is turned down for its type and not
  // for a lacking execute bit.
  const Case cases[] = {
      {"an executable file", program, std::nullopt},
      {"a link to one", dir / "link", std::nullopt},
      {"relative", "bin/bw", "Enter the full path of bw, beginning with /."},
      {"a bare name", "bw", "Enter the full path of bw, beginning with /."},
      {"missing", dir / "absent", "There is no file at " + (dir / "absent").string() + "."},
      {"below a file", program / "bw", "There is no file at " + (program / "bw").string() + "."},
      {"a dangling link", dir / "dangling",
       "There is no file at " + (dir / "dangling").string() + "."},
      {"a folder", dir / "bin",
       (dir / "bin").string() + " is a folder. Enter the path of the bw program in it."},
      {"a pipe", dir / "fifo", (dir / "fifo").string() + " is not a program file."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unusable_bw_program(c.path), c.expected) << c.name;
  }
  // Root too: it may execute only a file with an execute bit set.
  EXPECT_EQ(unusable_bw_program(not_executable),
            not_executable.string() + " is not executable for you.");
}

TEST(BwLocate, TypedPathsAreCleanedLikeTheOverride) {
  struct Case {
    const char* name;
    std::string typed;
    std::optional<std::string> expected;
  };
  // nullopt means that nothing is left after cleaning, which is how an emptied field differs from
  // a path. The blank inside '/home/a/my bw' stays, as only the ends are trimmed.
  const Case cases[] = {
      {"plain", "/usr/bin/bw", "/usr/bin/bw"},
      {"blanks around", " \t/opt/bw \n", "/opt/bw"},
      {"quoted, as a file manager copies it", "'/home/a/my bw'", "/home/a/my bw"},
      {"empty", "", std::nullopt},
      {"blanks only", "   ", std::nullopt},
      {"empty quotes", "\"\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cleaned_bw_path(c.typed), c.expected) << c.name;
}

TEST(BwRunner, ChildEnvironmentDropsCredentialsAndDebugAndAddsThePairsInOrder) {
  // Laid out like environ, with a null pointer as the end mark. BW_SESSIONS is there to show that
  // names are compared whole: a test for the prefix BW_SESSION would drop it too.
  const char* inherited[] = {"PATH=/bin",
                             "BW_SESSION=old-token",
                             "BW_PASSWORD=pw",
                             "BW_CLIENTID=id",
                             "BW_CLIENTSECRET=sec",
                             "BITWARDENCLI_DEBUG=true",
                             "BW_NOINTERACTION=false",
                             "NODE_OPTIONS=--inspect=0.0.0.0:9229",
                             "BW_SESSIONS=kept",
                             "HOME=/home/u",
                             "NO_EQUALS_SIGN",
                             nullptr};
  // BW_CLIENTID and HOME are in the inherited list as well, and a name given here must appear in
  // the result once, with this value.
  const EnvPair added[] = {{"BW_CLIENTID", "new-id"}, {"HOME", "/elsewhere"}, {"EMPTY", ""}};
  std::vector<std::string> got;
  // The entries live only as long as the returned list, which ends with the loop, so each one is
  // copied.
  for (const SecretString& entry : child_environment(inherited, added)) {
    got.emplace_back(entry.view());
  }
  // Inherited entries come first in their old order, then BW_NOINTERACTION=true in place of the
  // inherited false, then the added pairs. HOME therefore moves from its old position to the end,
  // and an entry without an equals sign passes through unchanged.
  const std::vector<std::string> expected = {
      "PATH=/bin",          "BW_SESSIONS=kept", "NO_EQUALS_SIGN", "BW_NOINTERACTION=true",
      "BW_CLIENTID=new-id", "HOME=/elsewhere",  "EMPTY="};
  EXPECT_EQ(got, expected);
}

TEST(BwRunner, TheNodeFolderGoesInFrontOfTheChildsPath) {
  struct Case {
    const char* name;
    std::vector<const char*> inherited;
    std::string front;
    std::vector<std::string> expected;
  };
  // Without an inherited PATH a default list follows the folder, since PATH=/n/bin alone would
  // hide the system's programs. For an empty PATH no colon is added: "/n/bin:" would end in an
  // empty entry, which stands for the current folder.
  const Case cases[] = {
      {"inherited PATH",
       {"HOME=/h", "PATH=/usr/bin:/bin"},
       "/n/bin",
       {"HOME=/h", "PATH=/n/bin:/usr/bin:/bin", "BW_NOINTERACTION=true"}},
      {"no PATH",
       {"HOME=/h"},
       "/n/bin",
       {"HOME=/h", "PATH=/n/bin:/usr/local/bin:/usr/bin:/bin", "BW_NOINTERACTION=true"}},
      {"empty PATH gets no empty entry",
       {"PATH="},
       "/n/bin",
       {"PATH=/n/bin", "BW_NOINTERACTION=true"}},
      {"no folder", {"PATH=/bin"}, "", {"PATH=/bin", "BW_NOINTERACTION=true"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> inherited = c.inherited;
    // child_environment reads up to a null pointer, so the end mark is added to a copy and the
    // table row stays as it is.
    inherited.push_back(nullptr);
    std::vector<std::string> got;
    for (const SecretString& entry : child_environment(inherited.data(), {}, c.front)) {
      got.emplace_back(entry.view());
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(BwRunner, CredentialVariablesOfOurEnvironmentNeverReachTheChild) {
  // The "*" rule answers any arguments, so the three different calls below need only one rule.
  FakeBw fake(Json::array({{{"args", "*"}, {"stdout", "ok"}}}));
  ScopedEnv& env = fake.env();
  // Sets in our own environment what must not be passed on. The assertions then read what the
  // started program really received, from the log it wrote.
  env.set("BW_SESSION", "inherited-token");
  env.set("BW_PASSWORD", "inherited-password");
  env.set("BW_CLIENTID", "inherited-id");
  env.set("BW_CLIENTSECRET", "inherited-secret");
  env.set("BITWARDENCLI_DEBUG", "true");
  env.set("BW_NOINTERACTION", "false");

  ASSERT_TRUE(run({"status"}));
  ASSERT_TRUE(
      run({"login", "--apikey"}, {{"BW_CLIENTID", "user.42"}, {"BW_CLIENTSECRET", "s3cret"}}));
  // One argument contains a blank and one is empty. Both must arrive as single arguments, which
  // would fail if the command line went through a shell.
  ASSERT_TRUE(run({"login", "a b@example.com", "", "--raw"}));

  const std::vector<Json> calls = fake.calls();
  ASSERT_EQ(calls.size(), 3u);
  // null in the log means that the child did not have the variable at all.
  const Json no_credentials = {{"BW_SESSION", nullptr},      {"BW_PASSWORD", nullptr},
                               {"BW_CLIENTID", nullptr},     {"BW_CLIENTSECRET", nullptr},
                               {"BW_NOINTERACTION", "true"}, {"BITWARDENCLI_DEBUG", nullptr}};
  Json with_api_key = no_credentials;
  with_api_key["BW_CLIENTID"] = "user.42";
  with_api_key["BW_CLIENTSECRET"] = "s3cret";

  EXPECT_EQ(calls[0]["argv"], Json::array({"status"}));
  EXPECT_EQ(calls[0]["env"], no_credentials);
  EXPECT_EQ(calls[1]["argv"], Json::array({"login", "--apikey"}));
  EXPECT_EQ(calls[1]["env"], with_api_key);
  EXPECT_EQ(calls[2]["argv"], Json::array({"login", "a b@example.com", "", "--raw"}));
  // This call came after the one with an API key, so it also shows that variables given for one
  // call do not stay for the next.
  EXPECT_EQ(calls[2]["env"], no_credentials);
}

TEST(BwRunner, ChildHasNullStdinItsOwnProcessGroupAndNoneOfOurDescriptors) {
  TempDir dir;
  // Each line of output answers one question: what descriptor 0 is, whether descriptor 57 is open,
  // and whether the script leads its process group. $$ is the script's own pid and field 5 of stat
  // is the group. Counting fields by blanks works because the process name, field 2, is just "bw".
  const fs::path script = dir.write("bw", R"sh(#!/bin/sh
readlink /proc/$$/fd/0
if [ -e /proc/$$/fd/57 ]; then echo leaked; else echo closed; fi
test "$(cut -d' ' -f5 /proc/$$/stat)" = "$$" && echo leader
echo "$VANTLE_TEST_MARKER"
)sh",
                                    0755);
  const int leaked = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  // Gives the descriptor a number the script can look for. A descriptor made by dup2 stays open
  // across exec, so it is closed in the child only if the code that starts the child sees to it.
  ASSERT_EQ(::dup2(leaked, 57), 57);
  ::close(leaked);
  ScopedEnv env;
  env.set("VANTLE_BW_PATH", script.string());
  env.set("VANTLE_TEST_MARKER", "passed through");

  auto output = run({});
  ::close(57);
  ASSERT_TRUE(output) << message_of(output.error());
  EXPECT_EQ(output->standard_output.view(), "/dev/null\nclosed\nleader\npassed through\n");
  EXPECT_EQ(output->exit_code, 0);
}

TEST(BwRunner, ReadsAHundredMegabytesOfStdoutWhileStderrIsWritten) {
  // 64 KiB printed 1600 times makes 100 MiB, and 1 KiB printed 1024 times on the other stream
  // makes 1 MiB. Both are far more than a pipe holds, so a reader that emptied one stream before
  // turning to the other would leave the child blocked on a full pipe.
  const std::string out_chunk(64 * 1024, 'o');
  const std::string err_chunk = std::string(1023, 'e') + "\n";
  FakeBw fake(Json::array({{{"args", {"list", "items"}},
                            {"stdout", out_chunk},
                            {"stdout_repeat", 1600},
                            {"stderr", err_chunk},
                            {"stderr_repeat", 1024},
                            {"exit", 3}}}));
  const std::array<std::string_view, 2> args = {"list", "items"};

  // A stall would end at the limit instead of hanging the suite.
  auto output = run_bw(args, {}, ChildLimits{60s, 60s});
  ASSERT_TRUE(output) << message_of(output.error());
  // A non-zero exit is no error at this level: run_bw returns the output together with the status,
  // and the caller decides.
  EXPECT_EQ(output->exit_code, 3);
  EXPECT_FALSE(output->succeeded());
  ASSERT_EQ(output->standard_output.size(), 100u * 1024 * 1024);
  ASSERT_EQ(output->standard_error.size(), 1024u * 1024);
  EXPECT_EQ(output->standard_output.view().find_first_not_of('o'), std::string_view::npos);
  // Starts at the newline that ends the first chunk and takes in the whole second one (1 + 1024 =
  // 1025 bytes), so bytes lost or swapped at the joint would show.
  EXPECT_EQ(output->standard_error.view().substr(1023, 1025), "\n" + err_chunk);
}

TEST(BwRunner, SignalDeathIsAFailureWithWhateverWasWritten) {
  // Half an answer: a whole one would be taken as soon as it was printed.
  FakeBw fake(Json::array({{{"args", {"status"}},
                            {"stdout", R"({"status":)"},
                            {"stderr", "Killed\n"},
                            {"signal", "KILL"}}}));
  auto output = run({"status"});
  ASSERT_TRUE(output) << message_of(output.error());
  // A process ended by a signal has no exit code. succeeded() must treat that as a failure and not
  // read it as 0.
  EXPECT_EQ(output->exit_code, std::nullopt);
  EXPECT_FALSE(output->succeeded());
  EXPECT_EQ(output->standard_output.view(), R"({"status":)");
  auto checked = ensure_success(*output);
  ASSERT_FALSE(checked);
  EXPECT_EQ(message_of(checked.error()), "failed: bw failed: Killed");
}

TEST(BwRunner, NoProgressLimitComesFromTheEnvironmentWhenItIsAPositiveInteger) {
  struct Case {
    std::optional<std::string> value;
    std::chrono::seconds expected;
  };
  // The text has to consist of digits only and give a positive number that fits. "+5", " 5" and
  // "5s" are refused as a whole instead of being read as 5, and the row of twenty nines exceeds 64
  // bits. Whatever is refused gives the default of 45 seconds.
  const Case cases[] = {
      {std::nullopt, 45s}, {"1", 1s},   {"300", 300s}, {"0", 45s},
      {"-3", 45s},         {"+5", 45s}, {" 5", 45s},   {"5s", 45s},
      {"1.5", 45s},        {"", 45s},   {"abc", 45s},  {"99999999999999999999", 45s},
      {"3600", 3600s},
  };
  ScopedEnv env;
  for (const Case& c : cases) {
    if (c.value) {
      env.set("VANTLE_BW_TIMEOUT_SEC", *c.value);
    } else {
      env.unset("VANTLE_BW_TIMEOUT_SEC");
    }
    EXPECT_EQ(bw_no_progress_limit(), c.expected) << c.value.value_or("unset");
    // The ceiling is never below the limit it stands above.
    EXPECT_EQ(bw_child_limits().ceiling,
              std::max<std::chrono::milliseconds>(BW_CEILING, c.expected))
        << c.value.value_or("unset");
  }
}

// Reads the state letter from /proc. A zombie counts as not running: it has ended and only waits
// for its parent to collect it.
bool process_is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The process name stands in parentheses and may itself contain blanks or a ')', so the last one
  // is looked for. In "42 (a) b) S 1" the letter S comes two characters after it.
  const std::size_t after_name = line.rfind(')');
  return after_name != std::string::npos && line.substr(after_name + 2, 1) != "Z";
}

// SIGKILL is delivered asynchronously; give the process a moment to die.
bool process_ends_soon(pid_t pid) {
  // Waits at most 100 times 50 ms, 5 seconds, which is well below the 30 seconds the sleeps in the
  // scripts would last by themselves.
  for (int attempt = 0; attempt < 100 && process_is_running(pid); ++attempt) {
    std::this_thread::sleep_for(50ms);
  }
  return !process_is_running(pid);
}

TEST(BwRunner, ChildOutlivingTheLimitIsKilledWithEverythingItStarted) {
  TempDir dir;
  // Ignores SIGTERM, like its background child, which also keeps the output
  // pipes open; only SIGKILL to the whole group ends them.
  const fs::path script = dir.write("bw",
                                    "#!/bin/sh\ntrap '' TERM\nsleep 30 &\necho $! > " +
                                        (dir / "grandchild").string() + "\necho started\nwait\n",
                                    0755);
  ScopedEnv env;
  env.set("VANTLE_BW_PATH", script.string());
  env.set("VANTLE_BW_TIMEOUT_SEC", "1");

  auto output = run({"sync"});
  ASSERT_FALSE(output);
  EXPECT_EQ(message_of(output.error()), "failed: bw made no progress for 1 seconds");
  const pid_t grandchild = std::stoi(read_file(dir / "grandchild"));
  EXPECT_TRUE(process_ends_soon(grandchild));
}

TEST(BwRunner, ChildrenStillWaitedForAreStoppedForAnExit) {
  TempDir dir;
  // Ignores SIGTERM and would outlast the program that started it.
  const fs::path started = dir / "started";
  // exec replaces the shell but keeps its pid, so the number in the file is that of the sleep.
  const fs::path script = dir.write(
      "bw", "#!/bin/sh\ntrap '' TERM\necho $$ > " + started.string() + "\nexec sleep 30\n", 0755);
  ScopedEnv env;
  env.set("VANTLE_BW_PATH", script.string());
  // Longer than the two loops below together (5 and 10 seconds), so the call cannot end by this
  // limit while they still run. The outcome then tells a stopped child from a timed out one.
  env.set("VANTLE_BW_TIMEOUT_SEC", "20");

  // Written by the waiting thread alone and read only after join, so it needs no lock. The flag
  // beside it is atomic because the loop reads it while the thread runs.
  std::optional<Result<CliOutput>> output;
  std::atomic<bool> done{false};
  std::thread waiter([&output, &done] {
    output = run({"list", "items"});
    done = true;
  });
  for (int attempt = 0; attempt < 200 && read_file(started).empty(); ++attempt) {
    std::this_thread::sleep_for(25ms);
  }
  const std::string child = read_file(started);
  // Again until the call is over: the child may run before its caller has
  // counted it among the running ones.
  for (int attempt = 0; attempt < 400 && !done; ++attempt) {
    stop_running_children();
    std::this_thread::sleep_for(25ms);
  }
  // Has to come before the first ASSERT: leaving the function with a thread that was not joined
  // would end the test program.
  waiter.join();
  ASSERT_FALSE(child.empty()) << "the child never started";
  // Killed, not timed out: the waiting call sees a child ended by a signal.
  ASSERT_TRUE(output.has_value() && output->has_value())
      << (output && !output->has_value() ? message_of(output->error()) : "no result");
  // No exit code means that a signal ended the child.
  EXPECT_FALSE((*output)->exit_code.has_value());
  EXPECT_TRUE(process_ends_soon(std::stoi(child)));
  stop_running_children();  // none is left: nothing to stop, nothing reused
}

TEST(BwRunner, ChildThatClosesItsOutputButKeepsRunningTimesOut) {
  TempDir dir;
  // Closes both output streams and then idles. The reader sees the end of the output at once, so
  // the time limit has to cover waiting for the exit as well.
  const fs::path script = dir.write("bw", "#!/bin/sh\nexec >&- 2>&-\nsleep 30\n", 0755);
  ScopedEnv env;
  env.set("VANTLE_BW_PATH", script.string());
  const std::array<std::string_view, 1> args = {"status"};
  auto output = run_bw(args, {}, ChildLimits{300ms, 20s});
  ASSERT_FALSE(output);
  // The limit was 300 ms, and the message says 1 second instead of 0.
  EXPECT_EQ(message_of(output.error()), "failed: bw made no progress for 1 seconds");
}

// --- stderr into an error message --------------------------------------

TEST(BwNoise, RuntimeWarningLinesAreNoise) {
  struct Case {
    std::string_view line;
    bool noise;
  };
  // Case and position decide. A lower-case "warning" at the start is noise while "Warning:" is
  // bw's own voice, and "(node:" counts only as the very first characters, so one leading blank
  // makes the line meaningful. DeprecationWarning and punycode count anywhere in the line.
  const Case cases[] = {
      {"(node:28434) [DEP0040] DeprecationWarning: The `punycode` module is deprecated.", true},
      {"(node:21205) Warning: Setting the NODE_TLS_REJECT_UNAUTHORIZED variable", true},
      {"(Use `node --trace-deprecation ...` to show where the warning was created)", true},
      {"warning: something the runtime says", true},
      {"warnings about this", true},
      {"Some DeprecationWarning in the middle", true},
      {"uses punycode somewhere", true},
      {"Warning: the CLI's own text", false},
      {"WARNING loud", false},
      {" (node:1) not at the start", false},
      {"You are not logged in.", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_cli_noise(c.line), c.noise) << c.line;
}

// Builds the result of a finished call without starting a process; nullopt as the exit code stands
// for an end by a signal.
CliOutput finished(std::optional<int> exit_code, std::string_view stderr_text,
                   std::string_view stdout_text = "") {
  CliOutput output;
  output.exit_code = exit_code;
  output.standard_error = SecretString(stderr_text);
  output.standard_output = SecretString(stdout_text);
  return output;
}

TEST(BwNoise, EnsureSuccessKeepsTheMeaningfulStderrLines) {
  const std::string non_zero = "bw returned a non-zero exit code";
  struct Case {
    const char* name;
    std::optional<int> exit_code;
    std::string_view stderr_text;
    std::string expected;  // "ok" or the message
  };
  // Noise lines are dropped, the others trimmed and joined with one blank, so "Line one\r\nLine
  // two\r\n" becomes "Line one Line two". If nothing remains, a fixed sentence is used. Exit code
  // 0 is a success whatever stderr says, and a missing exit code is handled like a failure.
  const Case cases[] = {
      {"exit 0 with noise", 0, "(node:1) [DEP0040] DeprecationWarning: punycode\n", "ok"},
      {"exit 0 with an error text", 0, "Could not find data file\n", "ok"},
      {"node warning then CLI text", 1,
       "(node:28434) [DEP0040] DeprecationWarning: The `punycode` module is deprecated.\n"
       "You are not logged in.",
       "bw failed: You are not logged in."},
      {"two meaningful lines", 1, "Line one\nLine two\n", "bw failed: Line one Line two"},
      {"CRLF lines", 1, "Line one\r\nLine two\r\n", "bw failed: Line one Line two"},
      {"blank lines and padding", 1, "\n  padded \r\n\t\r\n\n", "bw failed: padded"},
      {"capital Warning kept", 1, "Warning: kept\nwarning: dropped\n", "bw failed: Warning: kept"},
      {"empty stderr", 2, "", non_zero},
      {"only noise", 2,
       "(node:1) Warning: x\n(Use `node --trace-deprecation ...` to show it)\n"
       "warning: y\n \n",
       non_zero},
      {"stdout is never used", 1, "", non_zero},
      {"signal with a line", std::nullopt, "Killed\n", "bw failed: Killed"},
      {"signal with nothing", std::nullopt, "", non_zero},
      {"invalid UTF-8 replaced", 1, "bad \xff byte", "bad \xef\xbf\xbd byte"},
  };
  for (const Case& c : cases) {
    // Each row carries text on stdout. The messages are compared in full, so any of it slipping
    // into an error would be noticed.
    auto result = ensure_success(finished(c.exit_code, c.stderr_text, "secret stdout"));
    if (c.expected == "ok") {
      EXPECT_TRUE(result) << c.name;
      continue;
    }
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, ErrorKind::failed) << c.name;
    // An expectation that begins with "bw " is already the complete message. The row with the
    // invalid byte gives only the line's text, and its prefix is added here.
    const std::string expected =
        c.expected.starts_with("bw ") ? c.expected : "bw failed: " + c.expected;
    EXPECT_EQ(result.error().message, expected) << c.name;
  }
}

// --- bw sync ----------------------------------------------------------

TEST(BwSync, FailureTextCarriesExitStatusAndBothTrimmedStreams) {
  struct Case {
    const char* name;
    Json rule;
    std::string expected;
  };
  // Here stderr is reported as it came, runtime warnings included, unlike in ensure_success. Only
  // the ends are trimmed, so the line break inside the second row's text stays. A signal puts a
  // word where the number would be.
  const Case cases[] = {
      {"exit 1, empty stdout, one stderr line",
       {{"exit", 1}, {"stderr", "x\n"}},
       "bw sync failed (exit_code=1) stdout= stderr=x"},
      {"streams are trimmed, not filtered",
       {{"exit", 7},
        {"stdout", "  partial\n"},
        {"stderr", "(node:1) Warning: w\nSyncing failed: boom\r\n"}},
       "bw sync failed (exit_code=7) stdout=partial stderr=(node:1) Warning: w\n"
       "Syncing failed: boom"},
      {"killed by a signal",
       {{"stdout", "Syncing"}, {"signal", "KILL"}},
       "bw sync failed (exit_code=terminated_by_signal) stdout=Syncing stderr="},
  };
  for (const Case& c : cases) {
    Json rule = c.rule;
    rule["args"] = {"sync"};
    // Made anew for each row, so each one has its own scenario, log and variables.
    FakeBw fake(Json::array({rule}));
    auto result = run_sync(nullptr);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(message_of(result.error()), "failed: " + c.expected) << c.name;
  }
}

TEST(BwSync, PassesTheTokenOnlyWhenGiven) {
  FakeBw fake(Json::array({{{"args", {"sync"}}, {"stdout", "Syncing complete."}}}));
  const SecretString token("session-token");
  EXPECT_TRUE(run_sync(&token));
  EXPECT_TRUE(run_sync(nullptr));
  const std::vector<Json> calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["env"]["BW_SESSION"], "session-token");
  // Without a token the child gets no BW_SESSION at all, not an empty one.
  EXPECT_EQ(calls[1]["env"]["BW_SESSION"], nullptr);
}

TEST(BwSync, RunnerErrorsAreReturnedUnchanged) {
  {
    // A block of its own, so that this override is restored before FakeBw sets the same variable.
    ScopedEnv env;
    env.set("VANTLE_BW_PATH", "/nonexistent/bw");
    auto result = run_sync(nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(message_of(result.error()), "missing: " + override_not_found("/nonexistent/bw"));
  }
  FakeBw fake(Json::array({{{"args", {"sync"}}, {"sleep", 30}}}));
  // The rule sleeps for 30 seconds, so this limit of one second is what ends the call.
  fake.env().set("VANTLE_BW_TIMEOUT_SEC", "1");
  auto result = run_sync(nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(message_of(result.error()), "failed: bw made no progress for 1 seconds");
}

// --- bw_check ---------------------------------------------------------

TEST(BwCheck, VersionIsTheTrimmedStdout) {
  struct Case {
    const char* name;
    Json rule;
    std::string expected;  // the reply as JSON text
  };
  // The non-breaking space counts as white space, so the second row has nothing left and is an
  // error even with exit code 0. In the last row stdout holds a good version, but the failed exit
  // decides.
  const Case cases[] = {
      {"version with line break",
       {{"stdout", "2026.6.0\n"}, {"stderr", "Could not find data file; creating it.\n"}},
       R"({"version":"2026.6.0"})"},
      {"white space only",
       {{"stdout", " \n\t\u00a0"}},
       R"({"kind":"invalid_output","message":"bw returned empty version output"})"},
      {"failure",
       {{"exit", 1}, {"stdout", "2026.6.0"}, {"stderr", "boom"}},
       R"({"kind":"failed","message":"bw failed: boom"})"},
  };
  for (const Case& c : cases) {
    Json rule = c.rule;
    rule["args"] = {"--version"};
    FakeBw fake(Json::array({rule}));
    PerCallClient client;
    auto result = bw_check(client);
    // Turns reply and error alike into JSON text, so one comparison serves both and also checks
    // the field names.
    const std::string got = result ? result->dump() : result.error().to_json().dump();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(BwCheck, CommandAnswersWithTheVersionOrTheErrorObject) {
  testing::QueueHost host;
  Dispatcher dispatcher(host);
  PerCallClient client;
  register_bw_check_command(dispatcher, client);
  // Sends one command and returns its answer. The callback writes to a local variable, so the
  // queues have to be emptied before this returns; an answer arriving later would write to an
  // object that is gone. An empty result means that no answer came.
  auto call = [&dispatcher, &host] {
    std::optional<Outcome> answer;
    dispatcher.dispatch("bw_check", Json::object(),
                        [&answer](Outcome outcome) { answer = std::move(outcome); });
    host.drain();  // the bw lane, then the answer on the main thread
    return answer;
  };

  ScopedEnv env;
  env.set("VANTLE_BW_PATH", VANTLE_FAKE_BW);  // answers --version without a scenario
  env.unset("FAKE_BW_SCENARIO");
  env.unset("FAKE_BW_LOG");
  auto answer = call();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->has_value()) << answer->error().dump();
  EXPECT_EQ(answer->value(), Json({{"version", "2026.6.0"}}));

  // The same dispatcher and client are used again, so the answer can change only if the path is
  // looked up anew for each call.
  env.set("VANTLE_BW_PATH", "/nonexistent/bw");
  answer = call();
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error(),
            Json({{"kind", "missing"}, {"message", override_not_found("/nonexistent/bw")}}));
}

// --- ending a child at its complete answer ------------------------------

const std::string RAW_KEY =
    "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5RlcvISFd7Tvbx/PcD8xxpYZBlFMfE4Bu8OP8bxcKIeXjrw==";

TEST(BwAnswerShape, AJsonValueIsCompleteWhenItsOutermostBracketCloses) {
  struct Case {
    std::vector<std::string_view> chunks;
    bool complete;
  };
  // Brackets inside strings do not count, which makes backslashes matter: in "\"}" the quote is
  // escaped and the string goes on, while in "\\" the backslash itself is escaped and the next
  // quote closes it. Text that does not begin with a bracket is not complete at any length.
  const Case cases[] = {
      {{R"({"status":"unlocked"})"}, true},
      {{"  \n[", "{\"a\":1}", ",{}", "]"}, true},
      {{R"({"a":"}"})"}, true},
      {{R"({"a":"\"}")"}, false},  // the quote is escaped: still inside the string
      {{R"({"a":"\\"})"}, true},   // an escaped backslash ends before the quote
      {{R"([{"x":"]"})"}, false},
      {{R"({"a":[1,2)"}, false},
      {{"[]"}, true},
      {{"You are not logged in."}, false},
      {{""}, false},
  };
  for (const auto& c : cases) {
    // A new checker for each row, so nothing it learned from one text carries over to the next.
    AnswerComplete complete = complete_json_value();
    std::string so_far;
    bool seen = false;
    for (auto chunk : c.chunks) {
      so_far += chunk;
      // Passes all the text so far and not just the new chunk, and the result after the last chunk
      // is the one compared.
      seen = complete(so_far);
    }
    EXPECT_EQ(seen, c.complete) << so_far;
  }
  // The key has 88 characters. Cut to 87 it lacks its last "=", and at 44, although a multiple of
  // four, it is only half there. A line break behind the key is not accepted as part of it.
  EXPECT_TRUE(is_complete_raw_session_key(RAW_KEY));
  EXPECT_FALSE(is_complete_raw_session_key(RAW_KEY.substr(0, 87)));
  EXPECT_FALSE(is_complete_raw_session_key(RAW_KEY.substr(0, 44))) << "a shorter key may go on";
  EXPECT_FALSE(is_complete_raw_session_key(RAW_KEY + "\n"));
  EXPECT_TRUE(is_sync_complete("Syncing complete."));
  EXPECT_FALSE(is_sync_complete("Syncing"));
}

// A bw stand-in: a shell script run through VANTLE_BW_PATH.
struct ScriptBw {
  // The kernel hands the script's path to the shell, so $0 in the body is the full path and
  // "$0.pid" is a file beside the script. The limit of 20 seconds lies below the 30 that lingering
  // scripts sleep.
  explicit ScriptBw(const std::string& body, const std::string& limit_sec = "20") {
    script = dir.write("bw", "#!/bin/sh\n" + body, 0755);
    env.set("VANTLE_BW_PATH", script.string());
    env.set("VANTLE_BW_TIMEOUT_SEC", limit_sec);
  }
  // Comes first because the constructor writes the script into it, and so it is destroyed last,
  // after the environment no longer points there.
  TempDir dir;
  ScopedEnv env;
  fs::path script;
};

TEST(BwRunner, ACompleteAnswerEndsTheChildThatLingersAfterIt) {
  struct Case {
    std::vector<std::string_view> args;
    std::string printed;
  };
  // The arguments decide what a complete answer looks like: a JSON value for status and list, a
  // raw key for unlock, a fixed sentence for sync. The two JSON rows have brackets inside strings,
  // where a simple count would stop at the wrong place.
  const Case cases[] = {
      {{"status"}, R"({"status":"unlocked","note":"} ]"})"},
      {{"list", "items"}, R"([{"id":"1","name":"a [b] {c}"},{"id":"2"}])"},
      {{"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"}, RAW_KEY},
      {{"sync"}, "Syncing complete."},
  };
  for (const auto& c : cases) {
    // Prints its answer, then idles far beyond the time limit, as bw idles
    // after its output (here with SIGTERM left at its default).
    ScriptBw bw("echo $$ > \"$0.pid\"\nprintf '%s' '" + c.printed + "'\nexec sleep 30\n");
    auto output = run_bw(c.args, {});
    ASSERT_TRUE(output) << c.printed << ": " << message_of(output.error());
    // The child was ended from outside and has no proper exit of its own, yet the call counts as a
    // success. ended_at_answer records why.
    EXPECT_TRUE(output->succeeded()) << c.printed;
    EXPECT_TRUE(output->ended_at_answer) << c.printed;
    EXPECT_EQ(output->standard_output.view(), c.printed);
    EXPECT_TRUE(process_ends_soon(std::stoi(read_file(bw.script.string() + ".pid"))));
  }
}

TEST(BwRunner, ACompleteAnswerCountsWhenTheChildIgnoresTheRequestToEnd) {
  // SIGTERM ignored, and far inside the time limit: the answer is taken and
  // the child killed after a short grace, not waited for; also when it has
  // closed its output, so that only its exit is left to wait for.
  for (const std::string_view closes : {"", "exec >&- 2>&-\n"}) {
    ScriptBw bw("trap '' TERM\necho $$ > \"$0.pid\"\nprintf '%s' 'Syncing complete.'\n" +
                    std::string(closes) + "exec sleep 30\n",
                "20");
    const auto started = std::chrono::steady_clock::now();
    const std::array<std::string_view, 1> args = {"sync"};
    auto output = run_bw(args, {});
    ASSERT_TRUE(output) << closes << message_of(output.error());
    EXPECT_TRUE(output->succeeded()) << closes;
    EXPECT_TRUE(output->ended_at_answer) << closes;
    EXPECT_EQ(output->standard_output.view(), "Syncing complete.");
    // Lies between an early end and the 20 seconds of the limit, so a call that only returned at
    // the limit would fail here, with room left for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15))
        << closes << "waited for the time limit";
    EXPECT_TRUE(process_ends_soon(std::stoi(read_file(bw.script.string() + ".pid"))));
  }
}

TEST(BwRunner, AnIncompleteAnswerIsWaitedForAsBefore) {
  // An object that is still open, and the first 44 of the key's 88 characters. Taking either as an
  // answer would hand a cut-off result to the caller.
  for (const std::string& printed : {std::string(R"({"status":)"), RAW_KEY.substr(0, 44)}) {
    ScriptBw bw("printf '%s' '" + printed + "'\nexec sleep 30\n", "1");
    // Picks the command that belongs to the text, so that each one is measured against its own
    // kind of answer.
    const std::array<std::string_view, 2> args = {printed.starts_with("{") ? "status" : "unlock",
                                                  "--raw"};
    auto output = run_bw(args, {});
    ASSERT_FALSE(output) << printed;
    EXPECT_EQ(message_of(output.error()), "failed: bw made no progress for 1 seconds");
  }
}

TEST(BwRunner, OutputHeldOpenByWhatTheChildLeftBehindEndsSoonAfterIt) {
  // The background sleep keeps both pipes open after the script exits; the
  // setsid one leaves the process group and lets go of the pipes.
  ScriptBw bw(
      "sleep 30 & echo $! > \"$0.held\"\n"
      "setsid sleep 31 >/dev/null 2>&1 </dev/null & echo $! > \"$0.escaped\"\n"
      "echo 'You have logged out.'\nexit 0\n");
  const std::array<std::string_view, 1> args = {"logout"};
  auto output = run_bw(args, {});
  ASSERT_TRUE(output) << message_of(output.error());
  // The script exited by itself, so its real exit code is reported, and the call was not cut short
  // at an answer.
  EXPECT_EQ(output->exit_code, 0);
  EXPECT_FALSE(output->ended_at_answer);
  EXPECT_EQ(output->standard_output.view(), "You have logged out.\n");
  EXPECT_TRUE(process_ends_soon(std::stoi(read_file(bw.script.string() + ".held"))));
  // The group's signal does not reach this one after setsid, so it has to be found in some other
  // way than by its group.
  EXPECT_TRUE(process_ends_soon(std::stoi(read_file(bw.script.string() + ".escaped"))));
}

TEST(BwRunner, OutputBeyondItsCapFails) {
  struct Case {
    std::vector<std::string_view> args;
    const char* flood;
  };
  // yes prints without end, so only the cap can stop these calls early. The first row floods
  // stdout, the other two stderr, as both streams have a limit. exec makes yes the child itself.
  const Case cases[] = {
      {{"status"}, "exec yes status"},
      {{"sync"}, "exec yes error >&2"},
      {{"list", "items"}, "exec yes error >&2"},
  };
  for (const auto& c : cases) {
    ScriptBw bw(std::string(c.flood) + "\n");
    auto output = run_bw(c.args, {});
    ASSERT_FALSE(output) << c.flood;
    // Going over the cap gives an error and no output, so a caller cannot mistake a cut-off text
    // for the whole.
    EXPECT_EQ(message_of(output.error()), "failed: bw output too large") << c.flood;
  }
}

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::size_t status_bytes(std::string_view name) {
  // Reads lines such as "VmRSS:    2048 kB", which gives 2048 * 1024 = 2,097,152. The colon must
  // follow the name directly, so a longer name with the same beginning does not match, and stoul
  // skips the blanks and stops before the unit. An unknown name gives 0.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
      return std::stoul(line.substr(name.size() + 1)) * 1024;
    }
  }
  return 0;
}

TEST(BwRunner, AListingThatFloodsItsOutputIsHeldOnceUpToItsCap) {
  // The cap leaves room for the largest real vaults.
  EXPECT_GE(LISTING_OUTPUT_CAP, std::size_t{100'000} * 1024);
  ScriptBw bw("exec yes 'not a listing, printed for ever'\n");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  // What the process already holds before the call. Taking it off the peak leaves the memory that
  // the call itself added.
  const std::size_t before = status_bytes("VmRSS");
  const std::array<std::string_view, 2> args = {"list", "items"};
  auto output = run_bw(args, {});
  const std::size_t peak = status_bytes("VmHWM");
  ASSERT_FALSE(output);
  // Checked before the sanitizer branch, so those builds still test the cap and skip only the
  // memory figures.
  EXPECT_EQ(message_of(output.error()), "failed: bw output too large");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' shadow memory grows with every page touched, so the
  // resident peak says nothing about our copies there.
  (void)peak;
  return;
#endif
  // One copy of the output and a little; growing by copying held two.
  EXPECT_LT(peak - before, LISTING_OUTPUT_CAP + LISTING_OUTPUT_CAP / 10)
      << "peak " << (peak >> 20) << " MiB, " << (before >> 20) << " MiB before";
  std::printf("flood: %zu MiB resident at the peak, %zu MiB before\n", peak >> 20, before >> 20);
}

// --- progress ----------------------------------------------------------

TEST(BwRunner, ACallIsStoppedWhenItMakesNoProgressAndNotWhileItDoes) {
  struct Case {
    const char* name;
    std::string body;
    ChildLimits limits;
    std::optional<std::string> error;
  };
  // Busy for twice the window; on a loaded machine it may get a tenth of a
  // core, so a twentieth of the window in processor time counts as work here.
  const std::string busy_for_4s =
      "exec /usr/bin/python3 -c 'import time\nend = time.monotonic() + 4\n"
      "while time.monotonic() < end: pass\nprint(\"done\")'\n";
  // The first limit is the longest stretch without progress, the second the longest run in total.
  // The slow printer takes 3 seconds, over its 2 second window, but its lines come 0.3 seconds
  // apart. The busy loop prints nothing for 4 seconds and is kept for the processor time it uses;
  // with the total set to 2 seconds it is stopped in spite of that, with a different message.
  const Case cases[] = {
      {"silent and idle",
       "exec sleep 30\n",
       {800ms, 20s, 50ms},
       "failed: bw made no progress for 1 seconds"},
      {"printing slowly",
       "for i in 1 2 3 4 5 6 7 8 9 10; do echo $i; sleep 0.3; done\n",
       {2s, 60s},
       std::nullopt},
      {"silent and busy", busy_for_4s, {2s, 60s, 100ms}, std::nullopt},
      {"busy past the ceiling",
       busy_for_4s,
       {2s, 2s, 100ms},
       "failed: bw did not finish within 2 seconds"},
  };
  for (const Case& c : cases) {
    ScriptBw bw(c.body);
    // A logout call ran to its own exit in the test above on leftover processes, so here too the
    // end comes from the script or from a limit, not from what was printed.
    const std::array<std::string_view, 1> args = {"logout"};
    const auto started = std::chrono::steady_clock::now();
    auto output = run_bw(args, {}, c.limits);
    if (c.error) {
      ASSERT_FALSE(output) << c.name;
      EXPECT_EQ(message_of(output.error()), *c.error) << c.name;
      EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << c.name << ": kept till the end";
    } else {
      ASSERT_TRUE(output) << c.name << ": " << message_of(output.error());
      EXPECT_EQ(output->exit_code, 0) << c.name;
    }
  }
}

TEST(BwRunner, ServeThatMakesNoProgressIsGivenUpAtTheLimit) {
  // Two routes of one server: the listing answers at once, the status only after 30 seconds. The
  // server thus works and just one request stalls.
  FakeBw fake(Json::array(
      {{{"args", "*"},
        {"serve",
         {{"GET /status", {{"sleep", 30}, {"body", {{"success", true}}}}},
          {"GET /list/object/items", {{"body", {{"success", true}, {"data", "x"}}}}}}}}}));
  auto serve = ResidentServe::start({});
  ASSERT_TRUE(serve) << message_of(serve.error());
  // Cold, it works (a Node start would) or answers; then it waits idle.
  auto listed = (*serve)->exchange(format_serve_request("GET", "/list/object/items"),
                                   ChildLimits{5s, 60s}, SMALL_OUTPUT_CAP);
  ASSERT_TRUE(listed) << listed.error();
  const auto started = std::chrono::steady_clock::now();
  // The earlier exchange has already taken the cost of starting up, so these 800 ms measure only
  // the wait for a silent server.
  auto status = (*serve)->exchange(format_serve_request("GET", "/status"), ChildLimits{800ms, 60s},
                                   SMALL_OUTPUT_CAP);
  ASSERT_FALSE(status);
  // An exchange fails with a plain text, so it is compared without message_of.
  EXPECT_EQ(status.error(), "serve did not answer in time");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
}

// --- children at quit and on every way out -----------------------------

TEST(BwRunner, QuitAsksChildrenToEndBeforeKillingThem) {
  // The shell runs a trap only when the command in the foreground has finished. The short sleeps
  // therefore let it react to SIGTERM within about a tenth of a second, while one long sleep would
  // delay the trap until after the kill.
  ScriptBw bw(
      "trap 'echo asked > \"$0.term\"; exit 0' TERM\necho $$ > \"$0.pid\"\n"
      "while :; do sleep 0.1; done\n");
  const std::string pid_file = bw.script.string() + ".pid";
  std::optional<Result<CliOutput>> output;
  std::atomic<bool> done{false};
  std::thread waiter([&output, &done] {
    output = run({"list", "items"});
    done = true;
  });
  for (int attempt = 0; attempt < 400 && read_file(pid_file).empty(); ++attempt) {
    std::this_thread::sleep_for(25ms);
  }
  // Again until the call is over: the child may run before its caller has
  // counted it among the running ones.
  for (int attempt = 0; attempt < 400 && !done; ++attempt) {
    stop_running_children();
    std::this_thread::sleep_for(25ms);
  }
  waiter.join();
  ASSERT_FALSE(read_file(pid_file).empty()) << "the child never started";
  // The trap writes this file, so it proves that SIGTERM came and that there was time to act on
  // it. The exit code 0 below comes from the same trap.
  EXPECT_EQ(read_file(bw.script.string() + ".term"), "asked\n");
  ASSERT_TRUE(output.has_value() && output->has_value());
  EXPECT_EQ((*output)->exit_code, 0);
}

// Whether `pid` was a child of ours that has been reaped (or never ours).
bool reaped(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(BwRunner, AnAllocationFailureAfterTheStartStopsAndReapsTheChild) {
  TempDir dir;
  const fs::path script = dir.write(
      "bw", "#!/bin/sh\ntrap '' TERM\necho $$ > \"$0.pid\"\necho '{'\nexec sleep 30\n", 0755);
  // A check that throws as soon as it is given output, to stand for memory running out while the
  // child is already running. run_child is called directly because run_bw chooses the shape from
  // the arguments.
  const AnswerShape shape{[](std::string_view) -> bool { throw std::bad_alloc(); },
                          SMALL_OUTPUT_CAP, SMALL_OUTPUT_CAP};
  // argv takes pointers to writable characters, so the path is kept in a string that outlives the
  // call.
  std::string program = script.string();
  char* argv[] = {program.data(), nullptr};
  char* envp[] = {nullptr};
  auto output = run_child(program.c_str(), argv, envp, ChildLimits{20s, 20s}, shape);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().stage, ChildFailure::Stage::read);
  // The exception does not leave run_child: it comes back as a failure while reading, with ENOMEM
  // as its number.
  EXPECT_EQ(output.error().error_number, ENOMEM);
  // The script writes its pid before it prints, so the file is there once the check has thrown.
  // ECHILD from waitpid then shows that the child was already collected and not just killed.
  EXPECT_TRUE(reaped(std::stoi(read_file(script.string() + ".pid"))));
}

// --- what a call leaves behind ------------------------------------------

// Starts a process that leaves the call's process group, waits until it has
// written its pid, then exits.
constexpr std::string_view ESCAPES =
    "{ESCAPE} </dev/null >/dev/null 2>&1\n"
    "while [ ! -s \"$0.escaped\" ]; do sleep 0.05; done\necho 'You have logged out.'\n";

std::string escaping_script(std::string_view escape) {
  std::string body(ESCAPES);
  // Replaces the 8 characters of the {ESCAPE} mark with the command under test. The rest of the
  // script waits for the pid file, so it cannot exit before the process has escaped and left its
  // number.
  body.replace(body.find("{ESCAPE}"), 8, escape);
  return body;
}

TEST(BwRunner, WhatLeavesTheCallsProcessGroupIsStoppedAndReaped) {
  // Without this, orphans would go to another process, and this one could neither see them as
  // children nor wait for them.
  ASSERT_TRUE(subreaper);
  // setsid opens a new session and with it a new process group, so a signal to the call's group
  // misses these processes. The trailing "$0" hands the script's path to the inner shell, which
  // makes both name the same .escaped file.
  const std::string_view escapes[] = {
      // a new session, left behind when the script exits
      "setsid sh -c 'echo $$ > \"$0.escaped\"; exec sleep 30' \"$0\" &",
      // a double fork: the middle process is gone at once
      "( setsid sh -c 'echo $$ > \"$0.escaped\"; exec sleep 30' \"$0\" & ) ",
      // one that runs program after program: between the two halves of an
      // exec its environment reads as empty for a moment
      "setsid sh -c 'echo $$ > \"$0.escaped\"; exec \"$0.execs\" 400' \"$0\" &",
  };
  for (std::string_view escape : escapes) {
    ScriptBw bw(escaping_script(escape));
    // Executes itself with a count one lower, 400, 399 and so on, and turns into a sleep at 0.
    // exec keeps the pid, so the number in the file holds through all the steps.
    bw.dir.write("bw.execs",
                 "#!/bin/sh\n[ \"$1\" -gt 0 ] && exec \"$0\" $(($1 - 1))\nexec sleep 30\n", 0755);
    const std::array<std::string_view, 1> args = {"logout"};
    auto output = run_bw(args, {});
    ASSERT_TRUE(output) << escape << message_of(output.error());
    const pid_t escaped = std::stoi(read_file(bw.script.string() + ".escaped"));
    // Looked at once, with no waiting as in process_ends_soon: the process must already be gone
    // when run_bw returns.
    EXPECT_FALSE(process_is_running(escaped)) << escape;
    EXPECT_TRUE(reaped(escaped)) << escape;
  }
}

// Spawns `sleep 30` as the next pid after `last` (root only); -1 when
// another process of the machine took that number first.
pid_t spawn_sleep_after(pid_t last) {
  // Numbers are handed out upwards from the one stored here, so writing 3999 makes 4000 the next
  // if it is free. Another process can start in between, so the caller has to compare the pid it
  // gets with the one it wanted.
  std::ofstream next_pid("/proc/sys/kernel/ns_last_pid");
  next_pid << last;
  next_pid.close();
  // The text is buffered and reaches the kernel only on close, so a refused write shows up here
  // and not at the insertion above.
  if (!next_pid) return -1;
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
  if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

TEST(BwRunner, AProcessThatTookTheNumberOfAnEscapedOneIsNeverSignalled) {
  if (::geteuid() != 0) GTEST_SKIP() << "choosing the next pid needs root";
  ScriptBw bw(escaping_script("setsid sh -c 'echo $$ > \"$0.escaped\"; exec sleep 30' \"$0\" &"));
  // Between the check and the signal the escaped process ends, is reaped,
  // and its number goes to an unrelated process.
  pid_t newcomer = -1;
  // The hook runs with the pid of the escaped process just before that process would be stopped,
  // which turns a rare race into a certain one.
  set_before_marked_child_stopped([&newcomer](pid_t escaped) {
    ::kill(escaped, SIGKILL);
    ::waitpid(escaped, nullptr, 0);
    // Up to 20 tries. A sleep that got a different number is killed and collected before the next
    // attempt, so at most one is left at the end.
    for (int attempt = 0; attempt < 20 && newcomer != escaped; ++attempt) {
      if (newcomer > 0) {
        ::kill(newcomer, SIGKILL);
        ::waitpid(newcomer, nullptr, 0);
      }
      newcomer = spawn_sleep_after(escaped - 1);
    }
  });
  const std::array<std::string_view, 1> args = {"logout"};
  auto output = run_bw(args, {});
  // Removed before any assertion can leave the test, because the hook holds a reference to a local
  // variable and would otherwise run in later tests.
  set_before_marked_child_stopped({});
  ASSERT_TRUE(output) << message_of(output.error());
  const pid_t escaped = std::stoi(read_file(bw.script.string() + ".escaped"));
  ASSERT_GT(newcomer, 0) << "the hook never ran";
  // Both facts are noted before the newcomer is killed, since the cleanup would change them, and
  // the test is judged only after the cleanup, so no sleep is left behind.
  const bool took_the_number = newcomer == escaped;
  const bool untouched = process_is_running(newcomer);
  ::kill(newcomer, SIGKILL);
  ::waitpid(newcomer, nullptr, 0);
  if (!took_the_number) GTEST_SKIP() << "other processes kept taking the number";
  EXPECT_TRUE(untouched) << "the process that took the number was signalled";
}

// Gives the state letter from /proc, '-' when there is no such process, and '?' when the line has
// no closing parenthesis. Unlike process_is_running it tells a zombie from a pid that is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '-';
  const std::size_t after_name = line.rfind(')');
  return after_name == std::string::npos ? '?' : line.at(after_name + 2);
}

// Waits up to 10 seconds (400 times 25 ms). A process stays a zombie until its parent collects it,
// so the state cannot slip by between two looks.
bool becomes_zombie(pid_t pid) {
  for (int attempt = 0; attempt < 400 && process_state(pid) != 'Z'; ++attempt) {
    std::this_thread::sleep_for(25ms);
  }
  return process_state(pid) == 'Z';
}

TEST(BwRunner, AdoptedChildrenThatEndedAreReapedOnceNobodyElseDid) {
  ASSERT_TRUE(subreaper);
  TempDir dir;
  const std::string orphan_file = (dir / "orphan").string();
  // A process whose parent leaves at once: it is adopted, then ends.
  pid_t parent = -1;
  // The shell starts a sleep in the background, notes its pid and exits, which makes the sleep an
  // orphan.
  std::string command = "sleep 0.1 & echo $! > " + orphan_file;
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), command.data(), nullptr};
  ASSERT_EQ(::posix_spawnp(&parent, "sh", nullptr, nullptr, argv, environ), 0);
  // Once the shell has been collected, the pid file is written and the orphan has already passed
  // to this process.
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  const pid_t orphan = std::stoi(read_file(orphan_file));
  // A child of our own that ended and that its owner will still wait for.
  pid_t own = -1;
  // Unlike the orphan, this child was started here. It ends at once and stays a zombie, as nobody
  // has waited for it yet.
  char* true_argv[] = {const_cast<char*>("true"), nullptr};
  ASSERT_EQ(::posix_spawnp(&own, "true", nullptr, nullptr, true_argv, environ), 0);
  // Both must have ended before the calls below, otherwise the first look could find a process
  // that is still running.
  ASSERT_TRUE(becomes_zombie(orphan));
  ASSERT_TRUE(becomes_zombie(own));

  // Ended children are only noted at the first look and collected at a later one, which leaves an
  // owner time to do it. The list names pids to leave alone, and 0 ms takes the waiting time out
  // of the test.
  reap_abandoned_children({own}, 0ms);
  EXPECT_EQ(process_state(orphan), 'Z') << "reaped at the first sight";
  reap_abandoned_children({own}, 0ms);
  EXPECT_EQ(process_state(orphan), '-') << "left a zombie nobody waits for";
  // Getting the pid back proves that its exit status was still there for its owner, and it also
  // collects the child.
  EXPECT_EQ(::waitpid(own, nullptr, WNOHANG), own) << "reaped a child its owner waits for";
}

}  // namespace
}  // namespace vantle
