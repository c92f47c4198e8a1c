// A Host with no desktop behind it, for tests, the harness and benchmarks to
// extend with only what each records. No window exists and none can be
// created, every shortcut is taken, events and notifications go nowhere,
// timers never fire, and posted work runs at once on the calling thread. Its clock is the
// system's until the test moves it.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "support/adjustable_clock.h"

namespace vantle::testing {

class InertHost : public Host {
 public:
  bool window_exists(std::string_view) override { return false; }
  std::expected<void, std::string> create_window(const WindowConfig&) override {
    return std::unexpected(std::string("no windows here"));
  }
  void show_window(std::string_view) override {}
  void hide_window(std::string_view) override {}
  void focus_window(std::string_view) override {}
  void set_window_focusable(std::string_view, bool) override {}
  bool is_window_visible(std::string_view) override { return false; }

  void emit(std::string_view, const Json&) override {}

  std::expected<void, std::string> create_tray(const std::vector<TrayEntry>&) override {
    return {};
  }

  bool register_shortcut(std::string_view) override { return true; }
  void unregister_shortcut(std::string_view) override {}
  ShortcutStatus shortcut_status() override { return {}; }

  void notify(std::string_view, std::string_view, Delivered delivered) override {
    delivered(false);
  }

  void remember_typing_target() override {}
  void type_into_target(TypingRequest, TypingDone done) override {
    done(TypingOutcome{TypingStop::unsupported});
  }

  void run_task(Task task) override { task(); }
  void run_on_bw_lane(Task task) override { task(); }
  void run_on_main(Task task) override { task(); }

  // Timers never fire here; a double that cares records them.
  TimerId start_timer(MonoTime, Task) override { return ++last_timer_; }
  void cancel_timer(TimerId) override {}
  void clear_copied_text() override {}
  void watch_screen_lock(bool) override {}

  void exit(int) override {}

  const Clock& clock() const override { return clock_; }
  AdjustableClock& adjustable_clock() { return clock_; }

 private:
  AdjustableClock clock_;
  TimerId last_timer_ = 0;
};

}  // namespace vantle::testing
