// A Host for unit tests that records posted work instead of running it, so a
// test decides when worker and main-thread work happens. Desktop effects are
// recorded as JSON, the same shapes the harness prints.
#pragma once

#include <deque>
#include <vector>

#include "core/clock.h"
#include "host/host.h"

namespace vantle::testing {

class QueueHost final : public Host {
 public:
  bool window_exists(std::string_view) override { return false; }
  std::expected<void, std::string> create_window(const WindowConfig&) override {
    return std::unexpected("no windows in unit tests");
  }
  void show_window(std::string_view) override {}
  void hide_window(std::string_view) override {}
  void focus_window(std::string_view) override {}
  void set_window_focusable(std::string_view, bool) override {}
  bool is_window_visible(std::string_view) override { return false; }
  void emit(std::string_view event, const Json& payload) override {
    effects.push_back(Json{{"event", event}, {"payload", payload}});
  }
  std::expected<void, std::string> create_tray(const std::vector<TrayEntry>&) override {
    return {};
  }
  bool register_shortcut(std::string_view) override { return true; }
  void unregister_shortcut(std::string_view) override {}
  ShortcutStatus shortcut_status() override { return {}; }
  void notify(std::string_view title, std::string_view body) override {
    effects.push_back(Json{{"notify", Json{{"title", title}, {"body", body}}}});
  }
  void run_task(Task task) override { workers.push_back(std::move(task)); }
  void run_on_main(Task task) override { main.push_back(std::move(task)); }
  void exit(int code) override { exit_code = code; }
  const Clock& clock() const override { return clock_; }

  AdjustableClock& adjustable_clock() { return clock_; }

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

 private:
  AdjustableClock clock_;
};

}  // namespace vantle::testing
