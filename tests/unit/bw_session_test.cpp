// Session token handling, token extraction and the background session check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "bw/bw_commands.h"
#include "bw/per_call_client.h"
#include "support/harness_run.h"
#include "support/queue_host.h"

namespace vantle {
namespace {

// The + inside and the = at the end show that extraction accepts both characters in a token,
// whereas the table below has - and _ rule a word out.
const std::string TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc=";

// Each row feeds one text to extract_session_token_from. Quoted and unquoted values after
// BW_SESSION are both found. With an unclosed quote the search goes word by word, so
// `BW_SESSION="abc` is passed over and the next word is taken. The 19 and 20 character rows fix
// the shortest word that counts as a token.
TEST(BwSessionToken, FindsTheTokenTheWayBwPrintsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"raw token", TOKEN + "\n", TOKEN},
      {"quoted after BW_SESSION among other text",
       "To unlock:\n$ export BW_SESSION=\"" + TOKEN + "\"\n> $env:BW_SESSION=\"x\"", TOKEN},
      {"unquoted after BW_SESSION", "BW_SESSION = " + TOKEN + " more", TOKEN},
      {"many leading quotes", "BW_SESSION=\"\"\"" + TOKEN + "\"", TOKEN},
      {"unclosed quote falls back to words", "BW_SESSION=\"abc " + TOKEN, TOKEN},
      {"19 characters", "abcdefghijABCDEFGHI", std::nullopt},
      {"20 characters", "abcdefghijABCDEFGHIJ", "abcdefghijABCDEFGHIJ"},
      {"dash in a long word", "abcdefghij-ABCDEFGHIJ0123456789", std::nullopt},
      {"underscore in a long word", "abcdefghij_ABCDEFGHIJ0123456789", std::nullopt},
      {"split at Unicode white space", "word\u00A0" + TOKEN, TOKEN},
      {"sentence without token", "Your vault is now unlocked!", std::nullopt},
      {"blank", "  \n", std::nullopt},
  };
  for (const auto& c : cases) {
    auto token = extract_session_token_from(c.text);
    // Stops the test on a mismatch, so that c.expected surely holds a value when it is
    // dereferenced below.
    ASSERT_EQ(token.has_value(), c.expected.has_value()) << c.name;
    if (token) {
      EXPECT_EQ(token->view(), *c.expected) << c.name;
    }
  }
}

// The first output has an empty stdout, so the token comes from stderr. The second has an
// acceptable word in both streams, and the one from stdout must win.
TEST(BwSessionToken, TriesStderrOnlyWhenStdoutHasNone) {
  CliOutput only_stderr{SecretString(""), SecretString(TOKEN), 0};
  ASSERT_TRUE(extract_session_token(only_stderr));
  EXPECT_EQ(extract_session_token(only_stderr)->view(), TOKEN);
  CliOutput both{SecretString("abcdefghijABCDEFGHIJ"), SecretString(TOKEN), 0};
  EXPECT_EQ(extract_session_token(both)->view(), "abcdefghijABCDEFGHIJ");
}

// The session records of one application, on a host whose work the test runs.
class RevalidationTest : public ::testing::Test {
 protected:
  // The fake bw is steered through the process environment: which program to start, which scenario
  // to answer from and where to log its calls. The last two paths come from home_, so they differ
  // from the real user's files.
  void SetUp() override {
    setenv("VANTLE_BW_PATH", VANTLE_FAKE_BW, 1);
    setenv("FAKE_BW_SCENARIO", home_.scenario_path().c_str(), 1);
    setenv("FAKE_BW_LOG", home_.bw_log_path().c_str(), 1);
  }
  // The environment outlives the fixture, so the variables are removed here. This also undoes the
  // path that the "missing bw" case sets.
  void TearDown() override {
    for (const char* name : {"VANTLE_BW_PATH", "FAKE_BW_SCENARIO", "FAKE_BW_LOG"}) unsetenv(name);
  }

  // Runs one whole check with a scripted `bw status` answer. The scenario must be written before
  // the check starts bw, and drain() is needed because revalidate_session leaves its work queued
  // on the host.
  void check_with_status(const std::string& status_stdout) {
    // Past the quiet time after an earlier check of the same test.
    host_.adjustable_clock().advance(REVALIDATION_QUIET_TIME);
    home_.write_scenario(Json::array({Json{{"args", {"status"}}, {"stdout", status_stdout}}}));
    revalidate_session(context_);
    host_.drain();
  }

  // Compares whole JSON values, so an event of the same name with a payload other than null does
  // not count.
  bool logged_out_emitted() const {
    return std::find(host_.effects.begin(), host_.effects.end(),
                     Json{{"event", "bw-logged-out"}, {"payload", nullptr}}) != host_.effects.end();
  }

  testing::TestHome home_;
  testing::QueueHost host_;
  Guarded<SessionState> session_{"session lock poisoned"};
  Guarded<AuthSnapshotState> snapshot_{"auth snapshot lock poisoned"};
  // Counts calls of the cache callback handed to SessionRecords; the number passed to it is
  // ignored.
  int cache_emptied_ = 0;
  PerCallClient client_;
  // Declared last because it is built from session_, snapshot_, host_ and client_, which must
  // exist before it and outlive it.
  BwCommandContext context_{SessionRecords{session_, snapshot_, host_,
                                           [this](std::uint64_t) { ++cache_emptied_; }, client_},
                            [] { return std::uint64_t{1440}; }, host_};
};

// The scenario offers an answer, yet the empty call log shows that bw is not started at all when
// no token is stored.
TEST_F(RevalidationTest, WithoutATokenNothingRuns) {
  check_with_status(R"({"status":"locked"})");
  EXPECT_TRUE(home_.bw_calls().empty());
  EXPECT_FALSE(logged_out_emitted());
}

TEST_F(RevalidationTest, AnUnlockedSessionUpdatesTheSnapshotAndStays) {
  // The lifetime is in seconds. check_with_status moves the clock on by the quiet time first, so
  // 60 has to exceed that time or the token would expire before the check.
  store_session(context_.records, SecretString(TOKEN), 60);
  check_with_status(R"({"status":"unlocked","userEmail":"me@x.y"})");
  // The token reaches bw through its environment, in BW_SESSION.
  EXPECT_EQ(home_.bw_calls().at(0)["env"]["BW_SESSION"], TOKEN);
  EXPECT_TRUE(current_token(context_.records).has_value());
  EXPECT_EQ(read_snapshot(snapshot_).user_email, "me@x.y");
  EXPECT_FALSE(logged_out_emitted());
}

TEST_F(RevalidationTest, ALockedOrUnreachableSessionEndsLocally) {
  struct Case {
    const char* name;
    bool signed_in_after;  // a locked vault keeps its account signed in
  };
  // Both cases share one fixture, so the loop resets what the first one left. "missing bw" has to
  // come last, because its changed path stays set until TearDown.
  for (const Case c : {Case{"locked", true}, Case{"missing bw", false}}) {
    // Without this the logged-out event of the first case would satisfy the second.
    host_.effects.clear();
    store_session(context_.records, SecretString(TOKEN), 60);
    // Starts from a signed-in account, so that keeping it (locked) and dropping it (missing bw)
    // can be told apart.
    set_snapshot(snapshot_, true, "me@x.y", std::nullopt);
    if (std::string(c.name) == "missing bw") {
      setenv("VANTLE_BW_PATH", (home_.root() / "absent").c_str(), 1);
    }
    // store_session empties the cache itself, so the counter is reset after it; the 1 expected
    // below then comes from the check alone.
    cache_emptied_ = 0;
    check_with_status(R"({"status":"locked","userEmail":"me@x.y"})");
    EXPECT_FALSE(current_token(context_.records).has_value()) << c.name;
    EXPECT_EQ(read_snapshot(snapshot_).signed_in, c.signed_in_after) << c.name;
    EXPECT_EQ(read_snapshot(snapshot_).user_email,
              c.signed_in_after ? std::optional<std::string>("me@x.y") : std::nullopt)
        << c.name;
    EXPECT_TRUE(logged_out_emitted()) << c.name;
    EXPECT_EQ(cache_emptied_, 1) << c.name;
  }
}

// A check that began with the old token gets the answer "locked" after a newer token was stored.
// That answer concerns the old token, so it must neither remove the new one nor emit the
// logged-out event.
TEST_F(RevalidationTest, AFailedCheckDoesNotEndASessionUnlockedMeanwhile) {
  store_session(context_.records, SecretString(TOKEN), 60);
  // The one second sleep keeps bw running long enough for the new token to be stored before the
  // answer arrives.
  home_.write_scenario(Json::array(
      {Json{{"args", {"status"}}, {"stdout", R"({"status":"locked"})"}, {"sleep", 1}}}));
  revalidate_session(context_);
  // The queued check is taken out and run on its own thread, because draining the host here would
  // finish it before the new token could be stored.
  Task check = std::move(host_.workers.front());
  host_.workers.pop_front();
  std::thread running([&check] { check(); });
  // Once bw has been started with the old token, a new unlock lands.
  while (home_.bw_calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string newer = "newerTokenAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  store_session(context_.records, SecretString(newer), 60);
  // Joining first makes sure the check has acted on its answer before the session is read.
  running.join();
  auto token = current_token(context_.records);
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->view(), newer);
  EXPECT_FALSE(logged_out_emitted());
}

// With a lifetime of 60 seconds the token is still given at 59 and refused at 60. The callback
// count goes from 1 after storing to 2 after expiry.
TEST(BwSessionExpiry, TokenExpiresExactlyAtItsLifetimeAndEmptiesTheCache) {
  testing::QueueHost host;
  Guarded<SessionState> session{"session lock poisoned"};
  Guarded<AuthSnapshotState> snapshot{"auth snapshot lock poisoned"};
  int emptied = 0;
  PerCallClient client;
  SessionRecords records{session, snapshot, host, [&](std::uint64_t) { ++emptied; }, client};
  store_session(records, SecretString(TOKEN), 60);
  EXPECT_EQ(emptied, 1) << "a new session starts with an empty cache";
  host.adjustable_clock().advance(std::chrono::seconds(59));
  EXPECT_TRUE(current_token(records).has_value());
  EXPECT_EQ(emptied, 1);
  host.adjustable_clock().advance(std::chrono::seconds(1));
  EXPECT_FALSE(current_token(records).has_value());
  EXPECT_EQ(emptied, 2);
  // Expiry wipes the stored token as well, rather than only withholding it from callers.
  EXPECT_TRUE(session.lock()->token.empty());
}

}  // namespace
}  // namespace vantle
