#include "core/clock.h"

namespace vantle {

MonoTime AdjustableClock::monotonic() const {
  std::lock_guard hold(mutex_);
  return std::chrono::steady_clock::now() + offset_;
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
