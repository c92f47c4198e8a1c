// A Host for unit tests that records posted work instead of running it, so a
// test decides when worker and main-thread work happens. Events and
// notifications are recorded as JSON, the same shapes the harness prints.
#pragma once

#include <deque>
#include <vector>

#include "support/inert_host.h"

namespace vantle::testing {

class QueueHost final : public InertHost {
 public:
  void emit(std::string_view event, const Json& payload) override {
    effects.push_back(Json{{"event", event}, {"payload", payload}});
  }
  void notify(std::string_view title, std::string_view body, Delivered delivered) override {
    effects.push_back(Json{{"notify", Json{{"title", title}, {"body", body}}}});
    delivered(true);
  }
  void run_task(Task task) override { workers.push_back(std::move(task)); }
  void run_on_bw_lane(Task task) override { workers.push_back(std::move(task)); }
  void run_on_main(Task task) override { main.push_back(std::move(task)); }
  void exit(int code) override { exit_code = code; }

  // Runs queued work until both queues are empty.
  void drain() {
    while (!workers.empty() || !main.empty()) {
      std::deque<Task>& queue = workers.empty() ? main : workers;
      Task task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }

  std::deque<Task> workers;
  std::deque<Task> main;
  std::vector<Json> effects;
  int exit_code = -1;
};

}  // namespace vantle::testing
