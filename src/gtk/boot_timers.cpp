/*
 * Arms one timerfd per timer and lets the GLib main loop watch it. The map entry holds the
 * descriptor, the source and the task, while the source owns a small Wake that leads back to the
 * entry by id. A timer ends by firing, by cancel or with the object, and each way closes the
 * descriptor and drops the entry.
 */
#include "gtk/boot_timers.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <utility>

#include "gtk/task_pool.h"

namespace vantle {
namespace {

// The context the main loop hands back when a timer's descriptor is ready.
struct Wake {
  BootTimers* timers;
  TimerId id;
};

// The deadline is absolute, so one already past makes the descriptor readable at once. It is split
// into whole seconds and the rest: 2.5 s gives tv_sec 2 and tv_nsec 500000000.
int armed_timerfd(MonoTime deadline) {
  const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) return -1;
  const auto since_boot = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_boot);
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(seconds.count());
  when.it_value.tv_nsec = static_cast<long>((since_boot - seconds).count());
  // A zero time would disarm the timer; a deadline at boot is long past.
  if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  if (timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

BootTimers::~BootTimers() {
  for (auto& [id, armed] : armed_) {
    // Removing the source also frees its Wake through the destroy callback given in start. Tasks
    // still waiting are dropped without being run.
    g_source_remove(armed.source);
    close(armed.fd);
  }
}

void BootTimers::start(TimerId id, MonoTime deadline, Task task) {
  const int fd = armed_timerfd(deadline);
  if (fd < 0) {
    run_on_main_loop(std::move(task));
    return;
  }
  auto* wake = new Wake{this, id};
  const guint source = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, G_IO_IN, on_ready, wake,
                                          [](gpointer data) { delete static_cast<Wake*>(data); });
  armed_.emplace(id, Armed{fd, source, std::move(task)});
}

void BootTimers::cancel(TimerId id) {
  auto found = armed_.find(id);
  if (found == armed_.end()) return;
  g_source_remove(found->second.source);
  close(found->second.fd);
  armed_.erase(found);
}

gboolean BootTimers::on_ready(gint, GIOCondition, gpointer data) {
  auto* wake = static_cast<Wake*>(data);
  wake->timers->fire(wake->id);
  return G_SOURCE_REMOVE;
}

void BootTimers::fire(TimerId id) {
  auto found = armed_.find(id);
  if (found == armed_.end()) return;
  // The task is moved out and the entry erased before it runs, so it may start or cancel timers,
  // even under its own id, without destroying itself.
  Task task = std::move(found->second.task);
  // The source is being removed by returning G_SOURCE_REMOVE.
  close(found->second.fd);
  armed_.erase(found);
  task();
}

}  // namespace vantle
