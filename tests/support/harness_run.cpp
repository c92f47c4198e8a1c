/*
 * Gives each test a private directory tree, runs the harness in it as a child process and turns
 * what the child prints into JSON lines. The fake bw's rules and log are files in that tree, named
 * to the child through environment(), so a scenario has to be written before the run that uses it
 * and the log is read after. run_harness() blocks until the child has closed its output and ended;
 * the lookups on the result then search only the collected lines.
 */
#include "support/harness_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vantle::testing {

TestHome::TestHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantle-test-XXXXXX").string();
  // mkdtemp() overwrites the X's in place, so the pattern must be a writable string, and it holds
  // the real path only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* dir : {"home", "config", "data", "tmp"}) {
    std::filesystem::create_directories(root_ / dir);
  }
  // An empty rule list, so the scenario file exists even when a test sets no rules.
  write_scenario(Json::array());
}

TestHome::~TestHome() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void TestHome::accept_terms(std::string_view version) const {
  const std::filesystem::path file = root_ / "config/app.vantle/preferences.json";
  std::filesystem::create_directories(file.parent_path());
  // The version goes into the JSON text unescaped, so it must contain no quote or backslash.
  std::ofstream(file) << R"({"terms":{"version":")" << version
                      << R"(","accepted_at":"1"},"session_ttl_min":null,"hotkey":null})";
}

void TestHome::write_scenario(const Json& rules) const {
  std::ofstream(scenario_path()) << Json{{"rules", rules}}.dump();
}

std::vector<Json> TestHome::bw_log() const {
  std::vector<Json> entries;
  std::ifstream in(bw_log_path());
  std::string line;
  // Without a log file the first read fails and the result is empty.
  while (std::getline(in, line)) {
    if (!line.empty()) entries.push_back(Json::parse(line));
  }
  return entries;
}

std::vector<Json> TestHome::bw_calls() const {
  std::vector<Json> calls;
  for (Json& entry : bw_log()) {
    // Entries without argv are the serve's requests and exits. One with an empty argv is dropped
    // here and by serve_log() too.
    const bool serve =
        !entry.contains("argv") || entry["argv"].empty() || entry["argv"][0] == "serve";
    if (!serve) calls.push_back(std::move(entry));
  }
  return calls;
}

std::vector<Json> TestHome::serve_log() const {
  std::vector<Json> entries;
  for (Json& entry : bw_log()) {
    if (!entry.contains("argv") || (!entry["argv"].empty() && entry["argv"][0] == "serve")) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::map<std::string, std::string> TestHome::environment() const {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto eq = text.find('=');
    // Splits at the first '=' only: "A=b=c" gives A the value "b=c".
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  env["HOME"] = (root_ / "home").string();
  env["XDG_CONFIG_HOME"] = (root_ / "config").string();
  env["XDG_DATA_HOME"] = (root_ / "data").string();
  env["TMPDIR"] = (root_ / "tmp").string();
  env["VANTLE_BW_PATH"] = VANTLE_FAKE_BW;
  env["FAKE_BW_SCENARIO"] = scenario_path().string();
  env["FAKE_BW_LOG"] = bw_log_path().string();
  // Settings inherited from the developer's shell would otherwise change what the tests see.
  for (const char* name : {"VANTLE_DEBUG", "VANTLE_EXPERIMENTAL", "VANTLE_SESSION_TTL_MIN",
                           "VANTLE_BW_TIMEOUT_SEC", "BW_SESSION"}) {
    env.erase(name);
  }
  return env;
}

std::vector<Json> HarnessResult::replies(const std::string& name) const {
  std::vector<Json> found;
  for (const auto& line : lines) {
    if (line.contains("reply") && line["reply"] == name) found.push_back(line);
  }
  return found;
}

Json HarnessResult::reply_with_id(int id) const {
  std::vector<Json> found;
  for (const auto& line : lines) {
    if (line.contains("reply") && line.contains("id") && line["id"] == id) found.push_back(line);
  }
  // EXPECT does not stop the test, so a missing reply still has to return something: null.
  EXPECT_EQ(found.size(), 1u) << "replies with id " << id;
  return found.empty() ? Json() : found.front();
}

bool HarnessResult::has_line(const Json& expected) const { return index_of(expected) >= 0; }

int HarnessResult::index_of(const Json& expected) const {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == expected) return static_cast<int>(i);
  }
  return -1;
}

HarnessResult run_harness(const std::vector<Json>& input,
                          const std::map<std::string, std::string>& environment) {
  std::string script;
  for (const auto& line : input) script += line.dump() + "\n";
  // at() throws when the environment has no TMPDIR; environment() sets one.
  const std::filesystem::path input_file =
      std::filesystem::path(environment.at("TMPDIR")) / "harness-input.jsonl";
  std::ofstream(input_file) << script;

  std::vector<std::string> env_texts;
  for (const auto& [name, value] : environment) env_texts.push_back(name + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once env_texts is complete, since its growth could move the strings.
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  // Close-on-exec keeps both original ends out of the child, which gets only the copy made on
  // descriptor 1.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  std::string program = VANTLE_HARNESS;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, the read loop below would never see end of file.
  close(out_pipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start the harness");

  std::string output;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(out_pipe[0]);
  int status = 0;
  // Waited for only after the output is drained: a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);

  HarnessResult result;
  // A child killed by signal 9 gives 137, as in a shell.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    try {
      result.lines.push_back(Json::parse(line));
    } catch (const Json::parse_error&) {
      ADD_FAILURE() << "harness printed a line that is not JSON: " << line;
    }
  }
  return result;
}

}  // namespace vantle::testing
