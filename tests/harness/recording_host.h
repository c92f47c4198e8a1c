// A Host that performs no desktop work: it keeps the window bookkeeping the
// application can observe and prints every effect as one JSON line.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "main_loop.h"
#include "output.h"
#include "support/inert_host.h"

namespace vantle::harness {

class RecordingHost final : public testing::InertHost {
 public:
  RecordingHost(Output& output, MainLoop& loop) : output_(output), loop_(loop) {}

  bool window_exists(std::string_view label) override;
  std::expected<void, std::string> create_window(const WindowConfig& config) override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view label) override;
  void focus_window(std::string_view label) override;
  void set_window_focusable(std::string_view label, bool focusable) override;
  bool is_window_visible(std::string_view label) override;
  void emit(std::string_view event, const Json& payload) override;
  std::expected<void, std::string> create_tray(const std::vector<TrayEntry>& menu) override;
  bool register_shortcut(std::string_view accelerator) override;
  void unregister_shortcut(std::string_view accelerator) override;
  // The X11 grab's status: the harness stands for an X11 desktop.
  ShortcutStatus shortcut_status() override { return {ShortcutServiceKind::x11_grab, {}, {}}; }
  // Every notification is taken.
  void notify(std::string_view title, std::string_view body, Delivered delivered) override;
  void run_task(Task task) override;
  void run_on_bw_lane(Task task) override;
  void run_on_main(Task task) override;
  // Timers fire when the driver moves the clock past their deadline.
  TimerId start_timer(MonoTime deadline, Task task) override;
  void cancel_timer(TimerId timer) override;
  void clear_copied_text() override;
  void watch_screen_lock(bool watching) override;
  // Prints each field's length, never its text, then types one key per
  // turn of the main loop, asking `may_go_on` before each as a desktop
  // does, and answers with the outcome the driver set (everything typed
  // unless told otherwise) or with the stop `may_go_on` called.
  void remember_typing_target() override;
  void type_into_target(TypingRequest request, TypingDone done) override;
  void exit(int code) override;

  // Driver-side controls.
  void refuse_shortcuts(std::vector<std::string> accelerators);
  void set_typing_outcome(TypingOutcome outcome);
  // Runs `action` once `after` keys of each typing run are in, before the
  // next is asked for. Main thread.
  void interrupt_typing(std::size_t after, std::function<void()> action);
  void forget_window(std::string_view label);
  bool has_registered_shortcut() const;
  // Hands every timer whose deadline has passed to the main loop.
  void fire_due_timers();

 private:
  struct WindowRecord {
    bool visible = false;
  };
  void window_line(std::string_view label, std::string_view op);
  struct TypingRun;
  void type_next_key(std::shared_ptr<TypingRun> run);

  Output& output_;
  MainLoop& loop_;
  TypingOutcome typing_outcome_;
  // Main thread only.
  std::size_t interruption_after_ = 0;
  std::function<void()> interruption_;
  mutable std::mutex mutex_;
  std::map<std::string, WindowRecord, std::less<>> windows_;
  std::vector<std::string> refused_;
  std::set<std::string, std::less<>> registered_;
  struct Timer {
    MonoTime deadline;
    Task task;
  };
  std::map<TimerId, Timer> timers_;
  TimerId last_timer_ = 0;
};

}  // namespace vantle::harness
