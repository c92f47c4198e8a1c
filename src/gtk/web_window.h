// One application window: a GtkWindow holding one web view with its own
// user-content manager (so a page message says which window it came from),
// built from a WindowConfig. It delivers events to its page once the page is
// ready, keeps a transparent window opaque while no compositor runs, and
// holds a hide back until the keys pressed in it are released.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "host/crash_limit.h"
#include "host/host.h"

namespace vantle {

class WebWindow;

struct WebWindowHooks {
  // A message from the page; the hook answers through `reply` (ref'd by the
  // hook when it answers later).
  std::function<void(WebWindow&, JSCValue*, WebKitScriptMessageReply*)> message;
  // The window manager asks to close the window.
  std::function<void(WebWindow&)> close_requested;
  // The toplevel is being destroyed; the window must be forgotten.
  std::function<void(WebWindow&)> destroyed;
};

struct WebWindowSetup {
  WebKitWebContext* context = nullptr;
  bool automation = false;
  bool console_to_stdout = false;
};

class WebWindow : public std::enable_shared_from_this<WebWindow> {
 public:
  static std::shared_ptr<WebWindow> create(const WindowConfig& config, const WebWindowSetup& setup,
                                           WebWindowHooks hooks);
  // Wraps a view WebDriver asked for (automation only); it has no page bridge.
  static std::shared_ptr<WebWindow> wrap_automation_view(std::string label,
                                                         const WebWindowSetup& setup,
                                                         WebWindowHooks hooks);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void show();
  // Hidden at once, or as soon as the keys held in the window are released.
  void hide();
  // `time`: the X event time of the user action behind it, 0 when none.
  void focus(guint32 time);
  void set_focusable(bool focusable);
  // What the application last asked for: a hide waiting for a key release
  // already counts as hidden.
  bool is_visible() const;
  bool is_focused() const;
  void set_inner_size(int width, int height);
  // Physical pixels.
  std::pair<int, int> inner_size() const;
  int scale_factor() const;
  void start_dragging();
  void destroy();

  // Native → page. `payload_json` is the JSON text of the payload.
  void send_event(const std::string& name, const std::string& payload_json);
  void mark_ready();
  void mark_not_ready();

  // Asks the page whether it prevents the close; `done(prevented)` runs once,
  // on the main thread, after the page answered or 5 seconds passed.
  void ask_page_about_close(std::function<void(bool)> done);

 private:
  WebWindow(std::string label, bool transparent);
  void build(const WindowConfig& config, const WebWindowSetup& setup, WebWindowHooks hooks,
             WebKitWebView* automation_view);
  void apply_background();
  void deliver(const std::string& name, const std::string& payload_json);
  void finish_pending_hide();
  // Before the window maps: a centred window opens in the middle of the
  // monitor in use, and goes back where it was hidden when that monitor is
  // still the one in use; any other window goes back where it was hidden.
  void place_for_show();
  void unmap_keeping_position();
  bool keys_unsettled() const;
  bool primary_button_down() const;
  void watch_move();
  void end_move();

  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t*, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_key_release(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  std::string label_;
  bool transparent_;
  bool resizable_ = true;
  bool centred_ = false;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GdkScreen* screen_ = nullptr;
  WebWindowHooks hooks_;
  bool destroyed_ = false;

  CrashLimit crashes_;
  bool ready_ = false;
  std::deque<std::pair<std::string, std::string>> queued_;

  std::set<guint16> held_keys_;
  // The event time of each key's last press seen, by hardware keycode.
  std::map<guint16, guint32> pressed_at_;
  gint64 last_key_at_ = 0;
  gint64 hide_asked_at_ = 0;
  bool hide_pending_ = false;
  guint hide_timeout_ = 0;
  // Where the window was when it was last hidden: without a position of
  // its own, a window shown again goes wherever the window manager likes.
  std::optional<std::pair<int, int>> hidden_at_;
  // A move asked for by the page, until the focus is known to be back or
  // gone for good.
  bool moving_ = false;
  guint move_watch_ = 0;
  gint64 button_up_at_ = 0;
  bool close_question_open_ = false;
};

}  // namespace vantle
