// The settings field that points at bw, driven through the harness: with no
// bw where the search looks, every run uses the chosen program from the
// choice on, also after a restart; VANTLE_BW_PATH still wins over it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/harness_run.h"

namespace vantle {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::invoke_line;
using testing::TestHome;

const std::string FIELD_HINT = "the \"Bitwarden CLI\" field in Settings";

fs::path preferences_file(const TestHome& home) {
  return home.root() / "config/app.vantle/preferences.json";
}

// An environment in which the search finds no bw: no override, a PATH
// without one, and an empty home.
std::map<std::string, std::string> without_bw(const TestHome& home) {
  auto env = home.environment();
  env.erase("VANTLE_BW_PATH");
  env["PATH"] = (home.root() / "empty").string();
  return env;
}

bool bw_installed_outside_home() {
  for (const char* path :
       {"/usr/local/bin/bw", "/usr/bin/bw", "/opt/homebrew/bin/bw", "/snap/bin/bw"}) {
    if (fs::exists(path)) return true;
  }
  return false;
}

std::string message_of(const Json& reply) { return reply["err"].value("message", ""); }

TEST(BwProgramHarness, TheChosenProgramRunsFromTheChoiceOnAndAfterARestart) {
  if (bw_installed_outside_home()) GTEST_SKIP() << "a bw is installed where the search looks";
  TestHome home;
  home.write_scenario(Json::array({Json{{"args", {"--version"}}, {"stdout", "2026.6.0\n"}}}));
  const std::string fake = VANTLE_FAKE_BW;
  auto env = without_bw(home);

  // A run of its own: bw_check answers from the bw lane, so a choice made
  // on the main thread in the same run could overtake it.
  auto before = testing::run_harness({invoke_line("bw_check", 1)}, env);
  EXPECT_EQ(before.reply_with_id(1)["err"]["kind"], "missing");
  EXPECT_THAT(message_of(before.reply_with_id(1)), HasSubstr(FIELD_HINT));

  auto first =
      testing::run_harness({invoke_line("settings_set_bw_path", 2, {{"path", "  '" + fake + "' "}}),
                            invoke_line("bw_check", 3), invoke_line("settings_get_snapshot", 4)},
                           env);
  EXPECT_EQ(first.reply_with_id(2)["ok"], fake) << "blanks and quotes dropped";
  EXPECT_EQ(first.reply_with_id(3)["ok"], (Json{{"version", "2026.6.0"}}));
  EXPECT_EQ(first.reply_with_id(4)["ok"]["bwPath"], fake);
  EXPECT_EQ(first.reply_with_id(4)["ok"]["bwPathOverride"], nullptr);
  std::ifstream file(preferences_file(home));
  EXPECT_EQ(Json::parse(file)["bw_path"], fake);

  auto restarted = testing::run_harness({invoke_line("bw_check", 1)}, env);
  EXPECT_EQ(restarted.reply_with_id(1)["ok"], (Json{{"version", "2026.6.0"}}));

  // The environment wins over the field while it is set.
  const std::string elsewhere = (home.root() / "no-such-bw").string();
  auto overridden = env;
  overridden["VANTLE_BW_PATH"] = elsewhere;
  auto with_override = testing::run_harness(
      {invoke_line("bw_check", 1), invoke_line("settings_get_snapshot", 2)}, overridden);
  EXPECT_THAT(message_of(with_override.reply_with_id(1)),
              HasSubstr("VANTLE_BW_PATH names " + elsewhere));
  EXPECT_EQ(with_override.reply_with_id(2)["ok"]["bwPath"], fake);
  EXPECT_EQ(with_override.reply_with_id(2)["ok"]["bwPathOverride"], elsewhere);

  // Emptying the field lets the program look for bw again.
  auto emptied = testing::run_harness(
      {invoke_line("settings_set_bw_path", 1, {{"path", " "}}), invoke_line("bw_check", 2)}, env);
  EXPECT_EQ(emptied.reply_with_id(1)["ok"], nullptr);
  EXPECT_EQ(emptied.reply_with_id(2)["err"]["kind"], "missing");
  EXPECT_THAT(message_of(emptied.reply_with_id(2)), HasSubstr("Looked in"));
}

TEST(BwProgramHarness, WhatIsNotARunnableProgramIsRefusedAndNothingIsSaved) {
  TestHome home;
  fs::create_directories(home.root() / "folder");
  std::ofstream(home.root() / "plain") << "#!/bin/sh\n";
  fs::permissions(home.root() / "plain", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* name;
    Json path;
    std::string message;
  };
  const Case cases[] = {
      {"a bare name", "bw", "Enter the full path of bw, beginning with /."},
      {"relative", "bin/bw", "Enter the full path of bw, beginning with /."},
      {"missing", (home.root() / "absent").string(),
       "There is no file at " + (home.root() / "absent").string() + "."},
      {"a folder", (home.root() / "folder").string(),
       (home.root() / "folder").string() + " is a folder. Enter the path of the bw program in it."},
      {"not executable", (home.root() / "plain").string(),
       (home.root() / "plain").string() + " is not executable for you."},
      {"a number", 7, "Enter the full path of bw, or nothing."},
  };
  for (const Case& c : cases) {
    auto result = testing::run_harness({invoke_line("settings_set_bw_path", 1, {{"path", c.path}}),
                                        invoke_line("settings_get_snapshot", 2)},
                                       home.environment());
    EXPECT_EQ(result.reply_with_id(1)["err"],
              (Json{{"kind", "invalid_input"}, {"message", c.message}}))
        << c.name;
    EXPECT_EQ(result.reply_with_id(2)["ok"]["bwPath"], nullptr) << c.name;
    EXPECT_FALSE(fs::exists(preferences_file(home))) << c.name;
  }
}

}  // namespace
}  // namespace vantle
