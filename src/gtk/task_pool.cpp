#include "gtk/task_pool.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vantle {
namespace {

void run_pooled(gpointer data, gpointer) {
  auto* task = static_cast<Task*>(data);
  (*task)();
  delete task;
}

gboolean run_once(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

TaskPool::TaskPool(int max_workers) {
  GError* error = nullptr;
  pool_ = g_thread_pool_new(run_pooled, nullptr, max_workers, FALSE, &error);
  if (pool_ == nullptr) {
    std::fprintf(stderr, "Vantle could not run: no worker threads: %s\n",
                 error ? error->message : "");
    std::exit(1);
  }
}

TaskPool::~TaskPool() { g_thread_pool_free(pool_, TRUE, FALSE); }

void TaskPool::run(Task task) {
  GError* error = nullptr;
  auto* boxed = new Task(std::move(task));
  if (!g_thread_pool_push(pool_, boxed, &error)) {
    // The pool could not start a thread; run the task on a fresh one.
    g_clear_error(&error);
    GThread* thread = g_thread_try_new(
        "vantle-task",
        [](gpointer data) -> gpointer {
          run_pooled(data, nullptr);
          return nullptr;
        },
        boxed, nullptr);
    if (thread != nullptr)
      g_thread_unref(thread);
    else
      run_pooled(boxed, nullptr);
  }
}

void run_on_main_loop(Task task) {
  // An idle source keeps the order in which tasks were posted;
  // g_main_context_invoke would run at once when called on the main thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Task(std::move(task)), delete_task);
}

}  // namespace vantle
