/*
 * Feeds one thread from several queues guarded by a single mutex and condition variable. Posted
 * work goes ahead of input lines, and a sync holds lines back until no task is running and nothing
 * is posted. Background tasks run on their own threads or on one ordered lane, and both kinds
 * count as running until they return.
 */
#include "main_loop.h"

#include <thread>
#include <utility>

namespace vantle::harness {

void MainLoop::push_line(std::string line) {
  std::lock_guard hold(mutex_);
  lines_.push_back(std::move(line));
  changed_.notify_all();
}

void MainLoop::end_of_input() {
  std::lock_guard hold(mutex_);
  input_ended_ = true;
  changed_.notify_all();
}

void MainLoop::post(Task task) {
  std::lock_guard hold(mutex_);
  posted_.push_back(std::move(task));
  changed_.notify_all();
}

void MainLoop::run_task(Task task) {
  {
    std::lock_guard hold(mutex_);
    // Counted before the thread exists, so the loop cannot look idle between the request and the
    // task's start.
    ++running_tasks_;
  }
  // One thread per task: tasks block on child processes, and a fixed pool
  // could starve a task that waits for another.
  std::thread([this, task = std::move(task)]() mutable {
    task();
    std::lock_guard hold(mutex_);
    --running_tasks_;
    changed_.notify_all();
  }).detach();
}

void MainLoop::run_on_lane(Task task) {
  std::lock_guard hold(mutex_);
  ++running_tasks_;
  lane_.push_back(std::move(task));
  if (!lane_started_) {
    lane_started_ = true;
    std::thread([this] { run_lane(); }).detach();
  }
  changed_.notify_all();
}

void MainLoop::run_lane() {
  std::unique_lock hold(mutex_);
  while (true) {
    changed_.wait(hold, [this] { return !lane_.empty(); });
    Task task = std::move(lane_.front());
    lane_.pop_front();
    hold.unlock();
    task();
    // Destroys the task's captures while unlocked and before the task stops counting as running.
    task = nullptr;
    hold.lock();
    --running_tasks_;
    changed_.notify_all();
  }
}

void MainLoop::request_exit(int code) {
  std::lock_guard hold(mutex_);
  // The first requested code wins; later requests leave it unchanged.
  if (!exit_code_) exit_code_ = code;
  changed_.notify_all();
}

void MainLoop::begin_sync() {
  std::lock_guard hold(mutex_);
  // No notify is needed when a line handler calls this: run() checks the flag again once the
  // handler returns.
  syncing_ = true;
}

std::optional<int> MainLoop::run(const std::function<void(std::string&)>& handle_line,
                                 const std::function<void()>& on_synced) {
  std::unique_lock hold(mutex_);
  while (true) {
    if (exit_code_) return exit_code_;
    if (!posted_.empty()) {
      Task task = std::move(posted_.front());
      posted_.pop_front();
      // Unlocked so the task can itself post, start tasks or request an exit without deadlocking
      // on this mutex.
      hold.unlock();
      task();
      hold.lock();
      continue;
    }
    if (syncing_) {
      if (idle_locked()) {
        syncing_ = false;
        hold.unlock();
        on_synced();
        hold.lock();
        continue;
      }
    } else if (!lines_.empty()) {
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      hold.unlock();
      handle_line(line);
      hold.lock();
      continue;
    } else if (input_ended_ && idle_locked()) {
      return std::nullopt;
    }
    changed_.wait(hold);
  }
}

}  // namespace vantle::harness
