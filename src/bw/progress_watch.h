// Tells a bw call that is getting somewhere from one that waits for nothing.
// bw has no network time-out of its own: on a server that accepts and never
// answers it waits for ever, printing nothing and using no processor time.
// A call that is working prints, or uses processor time (a sync prints
// nothing until it ends, but decrypts and stores as it goes), or ends. So a
// call is stopped when it has done none of these for a while, and, however
// busy, at a ceiling far above what a real vault needs.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace vantle {

// Processor time that counts as work. A waiting Node process wakes for its
// timers now and then, for a few milliseconds a minute; decrypting a vault
// takes whole seconds.
inline constexpr std::chrono::milliseconds CPU_PROGRESS{250};

struct ChildLimits {
  // No output, no exit and less than `cpu_progress` of processor time this
  // long.
  std::chrono::milliseconds no_progress;
  // However busy the call is.
  std::chrono::milliseconds ceiling;
  std::chrono::milliseconds cpu_progress = CPU_PROGRESS;
};

class ProgressWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Overdue { no, no_progress, ceiling };

  // Watches `pid`'s processor time from now on.
  ProgressWatch(pid_t pid, ChildLimits limits);

  // Output arrived.
  void saw_output();
  // Whether a limit has run out; reads the processor time when it is due.
  Overdue overdue();
  // When overdue() should be asked next.
  [[nodiscard]] Clock::time_point next_check() const;

 private:
  void look_at_processor_time(Clock::time_point now);

  pid_t pid_;
  ChildLimits limits_;
  Clock::time_point ceiling_at_;
  Clock::time_point last_progress_;
  Clock::time_point next_cpu_look_;
  std::chrono::milliseconds cpu_at_last_progress_{0};
};

}  // namespace vantle
