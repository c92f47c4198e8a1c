/*
 * Feeds crash times to a CrashLimit and checks after each whether a reload is still allowed: three
 * crashes inside a minute are, a fourth is not, and that refusal lasts.
 */
#include <gtest/gtest.h>

#include "host/crash_limit.h"

namespace vantle {
namespace {

using std::chrono::seconds;

TEST(CrashLimit, ReloadsUntilTooManyCrashesFallWithinAMinute) {
  struct Case {
    const char* name;
    std::vector<int> crash_seconds;
    std::vector<bool> reloads;
  };
  const Case cases[] = {
      {"a single crash", {0}, {true}},
      {"three quick crashes still reload", {0, 1, 2}, {true, true, true}},
      {"the fourth within a minute gives up", {0, 1, 2, 3}, {true, true, true, false}},
      {"crashes a minute apart never give up",
       {0, 60, 120, 180, 240},
       {true, true, true, true, true}},
      {"old crashes age out", {0, 30, 59, 60, 61}, {true, true, true, true, false}},
      {"once given up, for good", {0, 1, 2, 3, 600}, {true, true, true, false, false}},
  };
  for (const auto& c : cases) {
    CrashLimit limit;
    const auto start = std::chrono::steady_clock::time_point{} + seconds(1000);
    std::vector<bool> reloads;
    // For times 0, 30, 59, 60, 61: at 60 the crash at 0 is a full minute old and drops out,
    // leaving three; at 61 four remain, so it refuses.
    for (int at : c.crash_seconds) reloads.push_back(limit.note_crash(start + seconds(at)));
    EXPECT_EQ(reloads, c.reloads) << c.name;
  }
}

}  // namespace
}  // namespace vantle
