// The real desktop behind the Host interface: GTK windows with web views
// from one web context, the page bridge, events to every page, the tray,
// the global shortcut service, notifications, the clipboard, timers, the
// screen-lock watch, typing into other windows, the task pool and the bw
// lane. Everything except `emit`, `notify`, `run_task`, `run_on_bw_lane`,
// `run_on_main`, the timers and `clear_copied_text` runs on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/clock.h"
#include "gtk/boot_timers.h"
#include "gtk/clipboard.h"
#include "gtk/screen_lock_watch.h"
#include "gtk/shortcut_services.h"
#include "gtk/task_pool.h"
#include "gtk/tray.h"
#include "gtk/typists.h"
#include "gtk/web_window.h"
#include "host/desktop_events.h"
#include "host/host.h"
#include "launch/desktop_options.h"

namespace vantle {

class GtkHost final : public Host {
 public:
  // GTK must be initialised first.
  explicit GtkHost(DesktopOptions options);
  ~GtkHost() override;

  // The application's side; set once, before the application starts.
  void connect(DesktopEvents events) { events_ = std::move(events); }
  // The status `exit` was asked for; the application's loop runs until then.
  int exit_code() const { return exit_code_; }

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
  ShortcutStatus shortcut_status() override { return shortcuts_->status(); }
  void notify(std::string_view title, std::string_view body, Delivered delivered) override;
  void run_task(Task task) override;
  void run_on_bw_lane(Task task) override;
  void run_on_main(Task task) override;
  TimerId start_timer(MonoTime deadline, Task task) override;
  void cancel_timer(TimerId timer) override;
  void clear_copied_text() override;
  void watch_screen_lock(bool watching) override;
  void remember_typing_target() override { typist_->remember_target(); }
  // The screen lock is watched while typing too (see Host).
  void type_into_target(TypingRequest request, TypingDone done) override;
  void exit(int code) override;
  const Clock& clock() const override { return clock_; }

 private:
  // The one hand-off of every method callable from any thread: `work` runs
  // with `values` on the main loop, where windows, the clipboard, the timers
  // and the application live, in the order the calls came.
  template <class... Values>
  void on_main_loop(void (GtkHost::*work)(Values...), std::type_identity_t<Values>... values) {
    run_on_main_loop([this, work, ... values = std::move(values)]() mutable {
      (this->*work)(std::move(values)...);
    });
  }
  // What those methods do, on the main loop.
  void emit_on_main(std::string event, std::string payload);
  void notify_on_main(std::string title, std::string body, Delivered delivered);
  void start_timer_on_main(TimerId id, MonoTime deadline, Task task);
  void cancel_timer_on_main(TimerId timer);
  void clear_copied_text_on_main();
  void exit_on_main(int code);
  // Watches the screen lock while it is chosen or typing runs.
  void update_screen_lock_watch();

  WebWindow* find(std::string_view label);
  WebWindowHooks window_hooks();
  WebKitWebView* create_automation_view();
  void on_close_requested(WebWindow& window);
  void on_destroyed(WebWindow& window);
  void on_hotkey(const ShortcutActivation& activation);

  // The page bridge (page_bridge.cpp).
  void on_page_message(WebWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);
  Outcome run_page_operation(WebWindow& window, const std::string& operation, const Json& args);

  DesktopOptions options_;
  DesktopEvents events_;
  SystemClock clock_;
  TaskPool tasks_{32};
  TaskPool bw_lane_{1};
  BootTimers timers_;
  std::atomic<TimerId> last_timer_{0};
  SecretClipboard clipboard_;
  ScreenLockWatch screen_lock_{[this] {
    if (events_.screen_locked) events_.screen_locked();
  }};
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<ShortcutService> shortcuts_;
  std::unique_ptr<Typist> typist_ = choose_typist();
  bool screen_lock_chosen_ = false;
  int typing_runs_ = 0;
  bool screen_lock_watched_ = false;
  // The X time of the hotkey press being handled, for the focus it causes.
  guint32 hotkey_time_ = 0;
  int automation_views_ = 0;
  int exit_code_ = 0;
};

}  // namespace vantle
