/*
 * Tells when a child has run too long, by a fixed ceiling and by a limit on time without progress.
 * Output reported through saw_output, or enough newly used processor time, moves the second
 * deadline on; nothing moves the ceiling. The caller can wait until next_check and then ask
 * overdue.
 */
#include "bw/progress_watch.h"

#include <algorithm>

#include "bw/process_stat.h"

namespace vantle {
namespace {

using namespace std::chrono_literals;

// How often the processor time is read while nothing else happens.
constexpr auto CPU_LOOK_INTERVAL = 500ms;
// Far enough away to mean "never" without overflowing clock arithmetic.
constexpr auto LONGEST_LIMIT = std::chrono::hours(24 * 365 * 100);

std::chrono::milliseconds bounded(std::chrono::milliseconds limit) {
  // A negative limit becomes 0, which is overdue at the first check.
  return std::clamp<std::chrono::milliseconds>(limit, 0ms, LONGEST_LIMIT);
}

std::chrono::milliseconds processor_time(pid_t pid) {
  const auto stat = read_process_stat(pid);
  return stat ? stat->cpu_time : 0ms;
}

}  // namespace

ProgressWatch::ProgressWatch(pid_t pid, ChildLimits limits)
    : pid_(pid),
      limits_{bounded(limits.no_progress), bounded(limits.ceiling), limits.cpu_progress} {
  const auto now = Clock::now();
  ceiling_at_ = now + limits_.ceiling;
  last_progress_ = now;
  next_cpu_look_ = now + CPU_LOOK_INTERVAL;
  cpu_at_last_progress_ = processor_time(pid_);
}

void ProgressWatch::saw_output() { last_progress_ = Clock::now(); }

void ProgressWatch::look_at_processor_time(Clock::time_point now) {
  next_cpu_look_ = now + CPU_LOOK_INTERVAL;
  const auto used = processor_time(pid_);
  // Compared with the last counted progress, not the last look, so slow work adds up: at a
  // threshold of 100 ms, two looks of 60 ms each count at the second.
  if (used - cpu_at_last_progress_ >= limits_.cpu_progress) {
    cpu_at_last_progress_ = used;
    last_progress_ = now;
  }
}

ProgressWatch::Overdue ProgressWatch::overdue() {
  const auto now = Clock::now();
  if (now >= ceiling_at_) return Overdue::ceiling;
  // Also looks when the idle limit has run out, so a busy child is not given up on an old reading.
  if (now >= next_cpu_look_ || now >= last_progress_ + limits_.no_progress) {
    look_at_processor_time(now);
  }
  if (now >= last_progress_ + limits_.no_progress) return Overdue::no_progress;
  return Overdue::no;
}

ProgressWatch::Clock::time_point ProgressWatch::next_check() const {
  return std::min({ceiling_at_, last_progress_ + limits_.no_progress, next_cpu_look_});
}

}  // namespace vantle
