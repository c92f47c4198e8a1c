// What /proc says about one process: its state, its parent, the processor
// time it has used and when it started. Nothing in there is secret, unlike
// its environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace vantle {

struct ProcessStat {
  char state = '?';  // 'Z' for a zombie
  pid_t parent = 0;
  // User and system time of the process and of its reaped children.
  std::chrono::milliseconds cpu_time{0};
  // Clock ticks after boot: with the pid, names one process for good.
  unsigned long long start_time = 0;
  // False while the process has no environment in its memory: between the
  // two halves of an exec, or on its way out.
  bool has_environment = true;
};

// Nothing when the process is gone or its entry cannot be read.
std::optional<ProcessStat> read_process_stat(pid_t pid);

}  // namespace vantle
