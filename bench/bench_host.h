// A Host with no desktop behind it, so benchmarks can call commands through
// the real Dispatcher. Posted work runs at once on the calling thread; the
// commands measured here run on the main thread and post nothing. Time is
// the system's, read without the adjustable clock's lock.
#pragma once

#include "core/clock.h"
#include "support/inert_host.h"

namespace vantle::bench {

class BenchHost final : public testing::InertHost {
 public:
  const Clock& clock() const override { return clock_; }

 private:
  SystemClock clock_;
};

}  // namespace vantle::bench
