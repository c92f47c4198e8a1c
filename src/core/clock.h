// Time sources, injectable so that tests and the harness can move time.
// The monotonic clock is the boot-time clock: it keeps counting while the
// machine is suspended, so a deadline measured on it (the session's expiry)
// is not pushed back by a night in suspend.
#pragma once

#include <chrono>

namespace vantle {

// CLOCK_BOOTTIME as a std::chrono clock.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

using MonoTime = BootClock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual MonoTime monotonic() const = 0;
  virtual WallTime wall() const = 0;
};

class SystemClock final : public Clock {
 public:
  MonoTime monotonic() const override { return BootClock::now(); }
  WallTime wall() const override { return std::chrono::system_clock::now(); }
};

// Whole seconds since the Unix epoch.
long long unix_seconds(WallTime at);

}  // namespace vantle
