// Everything the application asks of the desktop, one group per service:
// windows by label, events to every page, the tray, the global shortcut
// service, notifications, typing into other windows, the task runtime,
// process exit and time. The GTK
// host implements it for real; the harness implements it by printing each
// effect; tests/support/inert_host.h gives every test double its defaults.
// What the desktop reports back is in desktop_events.h.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/json.h"
#include "host/shortcut_service.h"
#include "host/typing.h"

namespace vantle {

// How a window looks and behaves from its creation. Each default is what a
// window gets when nobody says otherwise.
struct WindowFlags {
  bool visible = true;
  // Takes the focus when shown at creation.
  bool focus = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  // Centred on its monitor whenever it is shown.
  bool center = false;
  bool skip_taskbar = false;
};

// How a window is built.
struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  WindowFlags flags;
};

struct TrayEntry {
  std::string id;
  std::string text;
};

using Task = std::move_only_function<void()>;
using TimerId = std::uint64_t;
// Told once, from any thread, whether the notification server took a
// notification.
using Delivered = std::move_only_function<void(bool delivered)>;

class Host {
 public:
  virtual ~Host() = default;

  // Windows, addressed by label. Failures of these operations are dropped by
  // the callers, so they report nothing beyond what is asked.
  virtual bool window_exists(std::string_view label) = 0;
  virtual std::expected<void, std::string> create_window(const WindowConfig& config) = 0;
  virtual void show_window(std::string_view label) = 0;
  virtual void hide_window(std::string_view label) = 0;
  virtual void focus_window(std::string_view label) = 0;
  virtual void set_window_focusable(std::string_view label, bool focusable) = 0;
  virtual bool is_window_visible(std::string_view label) = 0;

  // Sends a named event to every page; `payload` is null when it has none.
  // Callable from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;

  virtual std::expected<void, std::string> create_tray(const std::vector<TrayEntry>& menu) = 0;

  // The global shortcut service: one accelerator text (accelerator.h) per
  // registration. Presses and releases come back through the application's
  // hotkey callback (DesktopEvents::hotkey).
  virtual bool register_shortcut(std::string_view accelerator) = 0;
  virtual void unregister_shortcut(std::string_view accelerator) = 0;
  // Which service that is on this desktop, and the trigger it reports.
  virtual ShortcutStatus shortcut_status() = 0;

  // Delivered in the background; `delivered` learns whether the server
  // answered. Any thread.
  virtual void notify(std::string_view title, std::string_view body, Delivered delivered) = 0;

  // Typing into the window the user came from (typing.h). Main thread.
  // Notes which window of another program has the focus now, just before
  // the overlay takes it.
  virtual void remember_typing_target() = 0;
  // Types the fields into that window once it has the focus back, and stops
  // at once if the focus leaves it; never types into one of our windows.
  virtual void type_into_target(TypingRequest request, TypingDone done) = 0;

  // The task runtime. Runs `task` on a worker thread.
  virtual void run_task(Task task) = 0;
  // Runs `task` on the bw lane: one worker thread that runs its tasks one
  // after another in the order they were given, never two at once.
  virtual void run_on_bw_lane(Task task) = 0;
  // Runs `task` on the main thread, after what is already queued there.
  virtual void run_on_main(Task task) = 0;

  // Runs `task` on the main thread once the clock's monotonic time reaches
  // `deadline`; time spent suspended counts. One timer per call, no
  // polling. Any thread.
  virtual TimerId start_timer(MonoTime deadline, Task task) = 0;
  // A timer already fired or cancelled is ignored. Any thread.
  virtual void cancel_timer(TimerId timer) = 0;

  // Empties the clipboard if it still holds the text a page last put there
  // (a copied secret); what another program put there is left alone. Any
  // thread; done before a later `exit`.
  virtual void clear_copied_text() = 0;

  // Starts or stops listening for the screen locking and the machine going
  // to sleep; each is reported through DesktopEvents::screen_locked. Off
  // until asked for, except while typing into another window: keys typed
  // after a lock would reach the lock screen, so typing must hear of it.
  // Main thread.
  virtual void watch_screen_lock(bool watching) = 0;

  // Ends the run loop; the process then exits with `code`.
  virtual void exit(int code) = 0;

  virtual const Clock& clock() const = 0;
};

}  // namespace vantle
