/*
 * Reads the boot-time clock and converts wall time to whole seconds.
 */
#include "core/clock.h"

#include <time.h>

namespace vantle {

BootClock::time_point BootClock::now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

// The cast drops the fraction: 1.9 s after the epoch gives 1.
long long unix_seconds(WallTime at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace vantle
