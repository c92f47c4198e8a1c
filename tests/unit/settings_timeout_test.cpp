// The session lifetime a new session gets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/timeout.h"

namespace vantle {
namespace {

TEST(SessionTimeout, ChoosesStoredThenVariableThenDefault) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> stored;
    const char* variable;  // nullptr: unset
    bool debug;
    std::uint64_t expected;
  };
  // A value that is not accepted counts as absent and the next source is tried: a stored 2 without
  // debug gives way to the variable's 240, and a variable of 100 to the default 1440.
  const Case cases[] = {
      {"nothing chosen", std::nullopt, nullptr, false, 1440},
      {"variable", std::nullopt, "480", false, 480},
      {"leading blank", std::nullopt, " 480", false, 1440},
      {"plus sign", std::nullopt, "+480", false, 480},
      {"sign alone", std::nullopt, "+", false, 1440},
      {"minus", std::nullopt, "-240", false, 1440},
      {"beyond 64 bits", std::nullopt, "18446744073709551616", false, 1440},
      {"two minutes without debug", std::nullopt, "2", false, 1440},
      {"two minutes with debug", std::nullopt, "2", true, 2},
      {"not allowed", std::nullopt, "100", false, 1440},
      {"stored wins", 10080, "240", false, 10080},
      {"stored two without debug falls through", 2, "240", false, 240},
  };
  for (const auto& c : cases) {
    if (c.variable) {
      setenv("VANTLE_SESSION_TTL_MIN", c.variable, 1);
    } else {
      // The rows share one process, so a value set by the row before would otherwise decide this
      // one.
      unsetenv("VANTLE_SESSION_TTL_MIN");
    }
    EXPECT_EQ(effective_session_ttl_min(c.stored, c.debug), c.expected) << c.name;
  }
  // The last row leaves 240 behind, which later tests in the same process would read.
  unsetenv("VANTLE_SESSION_TTL_MIN");
}

}  // namespace
}  // namespace vantle
