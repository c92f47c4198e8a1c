#include "core/clock.h"

#include <time.h>

namespace vantle {

BootClock::time_point BootClock::now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

MonoTime AdjustableClock::monotonic() const {
  std::lock_guard hold(mutex_);
  return BootClock::now() + offset_;
}

WallTime AdjustableClock::wall() const {
  std::lock_guard hold(mutex_);
  if (frozen_wall_) return *frozen_wall_;
  return std::chrono::system_clock::now() +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
}

void AdjustableClock::freeze_wall(WallTime at) {
  std::lock_guard hold(mutex_);
  frozen_wall_ = at;
}

void AdjustableClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard hold(mutex_);
  offset_ += by;
  if (frozen_wall_) {
    *frozen_wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  }
}

long long unix_seconds(WallTime at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace vantle
