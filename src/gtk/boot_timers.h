// One-shot timers on the boot-time clock (CLOCK_BOOTTIME), which keeps
// counting while the machine is suspended: GLib's own timeouts follow the
// monotonic clock, which stops then, so a deadline after a suspend would be
// late by the time slept. Each timer is a timerfd watched by the main loop.
// Main thread only.
#pragma once

#include <glib.h>

#include <map>

#include "core/clock.h"
#include "host/host.h"

namespace vantle {

class BootTimers {
 public:
  BootTimers() = default;
  ~BootTimers();
  BootTimers(const BootTimers&) = delete;
  BootTimers& operator=(const BootTimers&) = delete;

  // Runs `task` once at `deadline` (BootClock time), or at once when it has
  // passed. A timer that cannot be armed runs its task at once: the caller's
  // deadline is the latest moment its work may happen.
  void start(TimerId id, MonoTime deadline, Task task);
  void cancel(TimerId id);

 private:
  struct Armed {
    int fd = -1;
    guint source = 0;
    Task task;
  };
  static gboolean on_ready(gint fd, GIOCondition condition, gpointer data);
  void fire(TimerId id);

  std::map<TimerId, Armed> armed_;
};

}  // namespace vantle
