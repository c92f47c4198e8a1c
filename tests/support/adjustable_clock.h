// The system clock, shifted forward on request, with a wall clock that may be
// frozen: lets tests and the harness run timers and expiries without waiting.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "core/clock.h"

namespace vantle::testing {

class AdjustableClock final : public Clock {
 public:
  MonoTime monotonic() const override {
    std::lock_guard hold(mutex_);
    return BootClock::now() + offset_;
  }

  WallTime wall() const override {
    std::lock_guard hold(mutex_);
    if (frozen_wall_) return *frozen_wall_;
    return std::chrono::system_clock::now() +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
  }

  void freeze_wall(WallTime at) {
    std::lock_guard hold(mutex_);
    frozen_wall_ = at;
  }

  // Moves the monotonic clock, and a frozen wall clock, forward.
  void advance(std::chrono::nanoseconds by) {
    std::lock_guard hold(mutex_);
    offset_ += by;
    if (frozen_wall_) {
      *frozen_wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::nanoseconds offset_{0};
  std::optional<WallTime> frozen_wall_;
};

}  // namespace vantle::testing
