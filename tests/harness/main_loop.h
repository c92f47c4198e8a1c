// The harness's main thread: runs work posted to it, reads input lines one at
// a time, and knows when every task started so far has finished.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "host/host.h"

namespace vantle::harness {

class MainLoop {
 public:
  // Called from the reader thread.
  void push_line(std::string line);
  void end_of_input();

  // Thread-safe.
  void post(Task task);
  void run_task(Task task);
  // The bw lane: one thread that runs these tasks one at a time, in order.
  void run_on_lane(Task task);
  void request_exit(int code);

  // Runs until end of input with no pending work, or until an exit request.
  // Returns the exit code when one was requested.
  std::optional<int> run(const std::function<void(std::string&)>& handle_line,
                         const std::function<void()>& on_synced);

  // Makes the loop stop taking input lines until all pending work is done.
  void begin_sync();

 private:
  bool idle_locked() const { return running_tasks_ == 0 && posted_.empty(); }
  void run_lane();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> posted_;
  std::deque<Task> lane_;
  bool lane_started_ = false;
  std::deque<std::string> lines_;
  bool input_ended_ = false;
  bool syncing_ = false;
  int running_tasks_ = 0;
  std::optional<int> exit_code_;
};

}  // namespace vantle::harness
