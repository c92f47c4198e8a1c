// The worker threads on which task commands and background work run, and
// the bw lane. Tasks may wait for the main loop, so the task pool grows to
// many threads rather than queueing behind a busy one; the bw lane is one
// thread, so `bw` children run one at a time in call order.
#pragma once

#include <glib.h>

#include "host/host.h"

namespace vantle {

class TaskPool {
 public:
  // `max_workers` 1 makes a serial lane: one task at a time, in the order
  // they were given.
  explicit TaskPool(int max_workers);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void run(Task task);

 private:
  GThreadPool* pool_ = nullptr;
};

// Runs `task` on the default main context, after what is already queued.
void run_on_main_loop(Task task);

}  // namespace vantle
