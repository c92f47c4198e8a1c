// The worker threads on which task commands and background work run. Tasks
// block on `bw` children and may wait for the main loop, so the pool grows
// to many threads rather than queueing behind a busy one.
#pragma once

#include <glib.h>

#include "host/host.h"

namespace vantle {

class TaskPool {
 public:
  TaskPool();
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
