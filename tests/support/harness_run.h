// Runs build/vantle-harness as a child with a private HOME and XDG tree and
// a fake bw, feeds it input lines and collects every output line.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "settings/terms.h"

namespace vantle::testing {

// A throw-away home for one test: HOME, XDG directories and TMPDIR inside a
// fresh temporary directory, removed afterwards.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path scenario_path() const { return root_ / "scenario.json"; }
  std::filesystem::path bw_log_path() const { return root_ / "bw-calls.jsonl"; }

  // Writes preferences in which the terms of `version` are accepted; with
  // the current ones the overlay shows.
  void accept_terms(std::string_view version = TERMS_VERSION) const;
  // Writes the fake bw's rules: [{"args": [...], "stdout": "...", ...}, ...].
  void write_scenario(const Json& rules) const;
  // Every recorded bw call that ran to completion: {"argv": [...], "env":
  // {...}}. The resident serve is left out: see serve_log.
  std::vector<Json> bw_calls() const;
  // What the fake serve did, in order: its starts ({"argv": ["serve", ...],
  // "env": {...}}), each request ({"serve_request": "GET /status", "body":
  // ..., "pid": N}) and its end ({"serve_exit": ..., "pid": N}).
  std::vector<Json> serve_log() const;
  // Every line of the fake bw's log.
  std::vector<Json> bw_log() const;

  // The environment a harness or app run gets: the inherited one with
  // HOME, XDG_*, TMPDIR, VANTLE_BW_PATH and the fake bw's files replaced.
  std::map<std::string, std::string> environment() const;

 private:
  std::filesystem::path root_;
};

// A session token as `bw unlock --raw` prints one, and the unlock's first
// argument list, for scenarios that unlock.
inline const std::string FAKE_TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";
inline const Json UNLOCK_ARGS = {"--raw", "unlock", "--passwordenv", "BW_PASSWORD",
                                 "--nointeraction"};

// The input line of a page calling command `name` with answer id `id`.
inline Json invoke_line(const std::string& name, int id, Json args = Json::object()) {
  return Json{{"invoke", name}, {"args", std::move(args)}, {"id", id}};
}

struct HarnessResult {
  std::vector<Json> lines;
  int exit_code = -1;

  // The reply lines for command `name` (every id).
  std::vector<Json> replies(const std::string& name) const;
  // The one reply with this id; fails the test when there is not exactly one.
  Json reply_with_id(int id) const;
  bool has_line(const Json& expected) const;
  // Index of the first line equal to `expected`, or -1.
  int index_of(const Json& expected) const;
};

HarnessResult run_harness(const std::vector<Json>& input,
                          const std::map<std::string, std::string>& environment);

}  // namespace vantle::testing
