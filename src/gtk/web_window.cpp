/*
 * Wraps one GTK window and the web view in it, and carries traffic between the page and its host.
 * build() creates both and connects the signals; the static handlers get the object back as a raw
 * pointer, so on_destroy() disconnects them before the destroyed hook may free it. Events for the
 * page wait in queued_ until mark_ready(), and again after each new load. A hide can be put off
 * until the keys are quiet, and a focus loss during a window move until the move is over. Once
 * destroyed_ is set, calls such as show() and send_event() do nothing.
 */
#include "gtk/web_window.h"

#include <utility>

#include "gtk/app_scheme.h"
#include "gtk/monitor_placement.h"
#include "gtk/web_lockdown.h"
#include "gtk/x_focus_repair.h"

namespace vantle {
namespace {

constexpr std::size_t MAX_QUEUED_EVENTS = 512;
// A hide waits until no key is down and none has moved for this long.
constexpr gint64 KEY_SETTLE_MS = 150;
constexpr guint KEY_SETTLE_POLL_MS = 25;
// Counted from the latest hide(), so a key that stays down, or whose release is lost, delays the
// hide by about a second at most.
constexpr gint64 HIDE_WAIT_LIMIT_MS = 1000;
constexpr guint CLOSE_ANSWER_LIMIT_MS = 5000;
// After a window move the window manager gives the keyboard back a moment
// after the pointer button is up.
constexpr guint MOVE_POLL_MS = 50;
constexpr gint64 MOVE_UNGRAB_GRACE_MS = 300;
// Must match the detail in "script-message-with-reply-received::vantle", or the messages would not
// reach on_message().
constexpr const char* MESSAGE_HANDLER = "vantle";

// name and payload are the arguments deliver() passes in; the payload must be valid JSON, since
// JSON.parse throws on anything else.
constexpr const char* EVENT_CALL =
    "return typeof window.__vantleEvent === 'function'"
    " ? window.__vantleEvent(name, JSON.parse(payload)) !== false : false;";
// Promise.resolve lets the page answer at once or later. Only a literal true keeps the window
// open; a page without the function answers false.
constexpr const char* CLOSE_CALL =
    "if (typeof window.__vantleCloseRequested !== 'function') return false;"
    " return Promise.resolve(window.__vantleCloseRequested()).then((prevented) => prevented === "
    "true);";

// Async engine callbacks outlive windows; they hold a weak reference.
using WeakWindow = std::weak_ptr<WebWindow>;

GdkRGBA fallback_background(GtkWidget* widget) {
  GdkRGBA color{1, 1, 1, 1};
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  // A theme without this colour gives white; the alpha is forced to 1 because this colour is used
  // where nothing can show through.
  if (!gtk_style_context_lookup_color(style, "theme_bg_color", &color)) color = GdkRGBA{1, 1, 1, 1};
  color.alpha = 1;
  return color;
}

}  // namespace

WebWindow::WebWindow(std::string label, bool transparent)
    : label_(std::move(label)), transparent_(transparent) {}

WebWindow::~WebWindow() {
  if (hide_timeout_ != 0) g_source_remove(hide_timeout_);
}

std::shared_ptr<WebWindow> WebWindow::create(const WindowConfig& config,
                                             const WebWindowSetup& setup, WebWindowHooks hooks) {
  std::shared_ptr<WebWindow> window(new WebWindow(config.label, config.flags.transparent));
  // Built only once a shared_ptr owns the object, since weak_from_this(), used by
  // ask_page_about_close(), needs an owner.
  window->build(config, setup, std::move(hooks), nullptr);
  return window;
}

std::shared_ptr<WebWindow> WebWindow::wrap_automation_view(std::string label,
                                                           const WebWindowSetup& setup,
                                                           WebWindowHooks hooks) {
  WindowConfig config{std::move(label), "", "Vantle", 800, 600, WindowFlags{}};
  std::shared_ptr<WebWindow> window(new WebWindow(config.label, false));
  // The view is made here without a content manager of ours, so content_ stays null and the page
  // gets no message handler.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context,
                                            "is-controlled-by-automation", TRUE, nullptr));
  window->build(config, setup, std::move(hooks), view);
  return window;
}

void WebWindow::build(const WindowConfig& config, const WebWindowSetup& setup, WebWindowHooks hooks,
                      WebKitWebView* automation_view) {
  hooks_ = std::move(hooks);
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_role(window_, label_.c_str());
  // Noted before set_inner_size() below, which chooses by it how to fix the size.
  resizable_ = config.flags.resizable;
  gtk_window_set_decorated(window_, config.flags.decorations);
  gtk_window_set_keep_above(window_, config.flags.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, config.flags.skip_taskbar);
  centred_ = config.flags.center;
  // Where the program cannot place its windows, the window manager may
  // still honour the wish.
  if (centred_ && monitor_in_use(gtk_widget_get_display(GTK_WIDGET(window_))) == nullptr) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }

  screen_ = gtk_widget_get_screen(GTK_WIDGET(window_));
  if (transparent_) {
    // The RGBA visual is kept for the window's whole life; without a
    // compositor only the painting falls back to an opaque background.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen_)) {
      // A visual can be set only until the window is realized, further down.
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
  }

  if (automation_view != nullptr) {
    view_ = automation_view;
  } else {
    content_ = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "user-content-manager", content_,
        "is-controlled-by-automation", setup.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content_);  // the view holds it
    // Connected before registering, as the engine asks.
    g_signal_connect(content_, "script-message-with-reply-received::vantle", G_CALLBACK(on_message),
                     this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_, MESSAGE_HANDLER, nullptr);
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, setup.console_to_stdout);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  lock_down_view(view_);
  if (setup.automation) g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  set_inner_size(config.width, config.height);
  apply_background();

  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active_changed), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key_release), this);

  gtk_widget_show(GTK_WIDGET(view_));
  // Realized before the page loads, so the first show is immediate.
  gtk_widget_realize(GTK_WIDGET(window_));
  if (!config.page.empty()) webkit_web_view_load_uri(view_, app_page_uri(config.page).c_str());

  if (config.flags.visible) {
    place_for_show();
    if (config.flags.focus) {
      gtk_window_present(window_);
    } else {
      gtk_widget_show(GTK_WIDGET(window_));
    }
  }
}

void WebWindow::apply_background() {
  if (!transparent_) return;
  const bool composited = gdk_screen_is_composited(screen_);
  const GdkRGBA clear{0, 0, 0, 0};
  const GdkRGBA opaque = fallback_background(GTK_WIDGET(window_));
  // The page's own backdrop has to be clear as well, or it would cover the transparent window.
  webkit_web_view_set_background_color(view_, composited ? &clear : &opaque);
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

gboolean WebWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (gdk_screen_is_composited(window->screen_)) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  } else {
    const GdkRGBA color = fallback_background(widget);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, 1);
  }
  // SOURCE replaces the pixels; the default OVER would blend, and a fully transparent colour would
  // then change nothing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

void WebWindow::on_composited_changed(GdkScreen*, gpointer self) {
  static_cast<WebWindow*>(self)->apply_background();
}

void WebWindow::show() {
  if (destroyed_) return;
  // Calls off a hide still waiting for the keys, so the window simply stays up.
  hide_pending_ = false;
  if (hide_timeout_ != 0) {
    g_source_remove(hide_timeout_);
    hide_timeout_ = 0;
  }
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) place_for_show();
  gtk_widget_show(GTK_WIDGET(window_));
}

void WebWindow::place_for_show() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  // Stays null for a window that is not centred, or where the monitor in use cannot be told; then
  // the last position is used, and without one the window manager chooses.
  GdkMonitor* wanted = centred_ ? monitor_in_use(display) : nullptr;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  // Where the user left it, unless the user now works on another monitor.
  if (hidden_at_ &&
      (wanted == nullptr || monitor_showing(display, *hidden_at_, width, height) == wanted)) {
    gtk_window_move(window_, hidden_at_->first, hidden_at_->second);
    return;
  }
  if (wanted != nullptr) {
    const auto [x, y] = centred_on(wanted, width, height);
    gtk_window_move(window_, x, y);
  }
}

void WebWindow::hide() {
  if (destroyed_) return;
  // A window already hidden goes straight on to unmap_keeping_position(), which then leaves
  // hidden_at_ alone.
  if (gtk_widget_get_visible(GTK_WIDGET(window_)) && keys_unsettled()) {
    // A window unmapped while the engine still has key events of it to
    // deliver (a hide asked for from a keydown handler) loses the first key
    // typed after the next show. It goes once the keys are up and quiet.
    hide_pending_ = true;
    // A repeated hide() restarts the limit but shares the running timer.
    hide_asked_at_ = g_get_monotonic_time();
    if (hide_timeout_ == 0) {
      hide_timeout_ = g_timeout_add(
          KEY_SETTLE_POLL_MS,
          [](gpointer self) -> gboolean {
            auto* window = static_cast<WebWindow*>(self);
            const bool waited_enough =
                g_get_monotonic_time() - window->hide_asked_at_ > HIDE_WAIT_LIMIT_MS * 1000;
            if (window->keys_unsettled() && !waited_enough) return G_SOURCE_CONTINUE;
            // Cleared first: finish_pending_hide() would otherwise remove the very source that is
            // running, and returning G_SOURCE_REMOVE ends it already.
            window->hide_timeout_ = 0;
            // Whatever is still held now may be released unseen once the window is gone, and would
            // hold up the next hide.
            window->held_keys_.clear();
            window->finish_pending_hide();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    return;
  }
  unmap_keeping_position();
}

void WebWindow::unmap_keeping_position() {
  // Only a mapped window has a position worth keeping; it is read before the hide, as it cannot be
  // relied on after.
  if (gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window_, &x, &y);
    hidden_at_.emplace(x, y);
  }
  gtk_widget_hide(GTK_WIDGET(window_));
}

bool WebWindow::keys_unsettled() const {
  // With every key up, a last event at 0 ms still counts as unsettled at 100 ms and as settled at
  // 150 ms.
  return !held_keys_.empty() || g_get_monotonic_time() - last_key_at_ < KEY_SETTLE_MS * 1000;
}

void WebWindow::finish_pending_hide() {
  if (!hide_pending_) return;
  hide_pending_ = false;
  if (hide_timeout_ != 0) {
    g_source_remove(hide_timeout_);
    hide_timeout_ = 0;
  }
  unmap_keeping_position();
}

gboolean WebWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->last_key_at_ = g_get_monotonic_time();
  // The web view hands a press its page left unhandled back to the window,
  // often after the key has come up again: that copy, of the same time,
  // must not count the key as held, or a hide would wait for a release
  // that never comes.
  const auto [last, first] = window->pressed_at_.try_emplace(event->hardware_keycode, event->time);
  if (!first) {
    // A press with time 5000 is recorded, its key released, and the same event comes back: the
    // times match and it is ignored. An auto-repeat or a fresh press has another time and counts.
    // GDK_CURRENT_TIME is 0 and tells no two presses apart, so it is not taken as a match.
    if (event->time != GDK_CURRENT_TIME && last->second == event->time) return FALSE;
    last->second = event->time;
  }
  window->held_keys_.insert(event->hardware_keycode);
  return FALSE;
}

gboolean WebWindow::on_key_release(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->held_keys_.erase(event->hardware_keycode);
  window->last_key_at_ = g_get_monotonic_time();
  return FALSE;
}

void WebWindow::focus(guint32 time) {
  // Presenting a hidden window would show it, past place_for_show(); hence the test.
  if (destroyed_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  gtk_window_present_with_time(window_, time);
}

void WebWindow::set_focusable(bool focusable) {
  if (destroyed_) return;
  gtk_window_set_accept_focus(window_, focusable);
  gtk_window_set_focus_on_map(window_, focusable);
}

bool WebWindow::is_visible() const {
  // A window waiting to hide is still on the screen but already counts as hidden.
  return !destroyed_ && !hide_pending_ && gtk_widget_get_visible(GTK_WIDGET(window_));
}

bool WebWindow::is_focused() const { return !destroyed_ && gtk_window_is_active(window_); }

void WebWindow::set_inner_size(int width, int height) {
  if (destroyed_) return;
  if (!resizable_) {
    // GTK sizes a non-resizable window by its content's request, which the
    // engine ties to the page's layout; fixed geometry hints hold the size
    // instead, and tell the window manager that it cannot be changed.
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = width;
    fixed.min_height = fixed.max_height = height;
    gtk_window_set_geometry_hints(
        window_, nullptr, &fixed,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  gtk_window_set_default_size(window_, width, height);
  gtk_window_resize(window_, width, height);
}

std::pair<int, int> WebWindow::inner_size() const {
  const int scale = scale_factor();
  int width = 0;
  int height = 0;
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
    gtk_window_get_size(window_, &width, &height);
  }
  // In device pixels, while set_inner_size() takes GTK's logical ones: 400 by 300 at scale 2 gives
  // 800 by 600. Before the window is realized the answer is 0 by 0.
  return {width * scale, height * scale};
}

int WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

void WebWindow::start_dragging() {
  if (destroyed_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  // A page message carries no pointer event; read the pointer instead.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Set before the move begins, since the focus may go at once and on_active_changed() then has to
  // know why.
  moving_ = true;
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
}

void WebWindow::destroy() {
  // Runs on_destroy() before it returns, and the hook there may free this object, so callers
  // without a reference of their own must not use it afterwards.
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::send_event(const std::string& name, const std::string& payload_json) {
  if (destroyed_) return;
  if (!ready_) {
    // At the limit of 512 the oldest event goes, so a page that becomes ready late gets the newest
    // ones.
    if (queued_.size() >= MAX_QUEUED_EVENTS) queued_.pop_front();
    queued_.emplace_back(name, payload_json);
    return;
  }
  deliver(name, payload_json);
}

void WebWindow::deliver(const std::string& name, const std::string& payload_json) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "name", "s", name.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  // No callback is given: the page's result and its errors are dropped. The call takes over the
  // floating variant that g_variant_dict_end() returns.
  webkit_web_view_call_async_javascript_function(view_, EVENT_CALL, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void WebWindow::mark_ready() {
  ready_ = true;
  while (!queued_.empty()) {
    auto [name, payload] = std::move(queued_.front());
    queued_.pop_front();
    deliver(name, payload);
  }
}

// The queue is kept: events sent from now on are held for the next document.
void WebWindow::mark_not_ready() { ready_ = false; }

void WebWindow::ask_page_about_close(std::function<void(bool)> done) {
  // Only one question at a time; a second one is dropped and its done is not called.
  if (close_question_open_) return;
  close_question_open_ = true;
  // Shared by two callbacks that may come in either order; the first to come answers, the last
  // deletes. Page first: the timeout is removed and holders goes from 2 to 1, then to 0. Timeout
  // first: 2 to 1, and the engine callback takes it to 0 later.
  struct Question {
    WeakWindow window;
    std::function<void(bool)> done;
    guint timeout = 0;
    bool answered = false;
    int holders = 2;  // the engine callback and the timeout
  };
  auto* question = new Question{weak_from_this(), std::move(done)};
  question->timeout = g_timeout_add(
      CLOSE_ANSWER_LIMIT_MS,
      [](gpointer data) -> gboolean {
        auto* q = static_cast<Question*>(data);
        // Returning G_SOURCE_REMOVE ends the source, so the engine callback must not remove it
        // again.
        q->timeout = 0;
        if (!q->answered) {
          q->answered = true;
          if (auto window = q->window.lock()) window->close_question_open_ = false;
          // A page that does not answer in 5 seconds counts as not preventing the close, so a hung
          // page cannot keep its window open.
          q->done(false);
        }
        if (--q->holders == 0) delete q;
        return G_SOURCE_REMOVE;
      },
      question);
  webkit_web_view_call_async_javascript_function(
      view_, CLOSE_CALL, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* q = static_cast<Question*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        // An error, such as a script that threw, leaves value null and counts as false.
        const bool prevented =
            value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value != nullptr) g_object_unref(value);
        g_clear_error(&error);
        if (!q->answered) {
          q->answered = true;
          if (q->timeout != 0) {
            g_source_remove(q->timeout);
            q->timeout = 0;
            // The removed timeout will not run any more, so its hold is given up here.
            --q->holders;
          }
          if (auto window = q->window.lock()) window->close_question_open_ = false;
          q->done(prevented);
        }
        if (--q->holders == 0) delete q;
      },
      question);
}

gboolean WebWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self)->window_;
  // Centred when first shown, then left where it is, also when resized.
  gtk_window_set_position(window, GTK_WIN_POS_NONE);
  repair_x_focus_after_map(window);
  return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  // The host decides, possibly after asking the page; it destroys the
  // window itself when the close goes ahead.
  if (window->hooks_.close_requested) window->hooks_.close_requested(*window);
  return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->destroyed_ = true;
  g_signal_handlers_disconnect_by_data(window->window_, window);
  g_signal_handlers_disconnect_by_data(window->view_, window);
  // The screen outlives the window, and its signal would otherwise call into a freed object.
  g_signal_handlers_disconnect_by_data(window->screen_, window);
  if (window->content_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window->content_, window);
    webkit_user_content_manager_unregister_script_message_handler(window->content_,
                                                                  MESSAGE_HANDLER);
  }
  if (window->hide_timeout_ != 0) {
    g_source_remove(window->hide_timeout_);
    window->hide_timeout_ = 0;
  }
  window->end_move();
  // May release the last reference to this object: nothing after it.
  if (window->hooks_.destroyed) window->hooks_.destroyed(*window);
}

void WebWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const bool active = gtk_window_is_active(window->window_);
  // Keys released while another window has the focus are never seen here.
  if (!active) window->held_keys_.clear();
  if (window->moving_) {
    // While the window manager moves the window it holds the keyboard, and
    // GTK reports the focus as gone although the window stays the active
    // one: the page is told only if the focus is still away once the move
    // is over.
    if (active || window->primary_button_down()) {
      // Inactive with the button still down: watch_move() decides later. Active again: the move is
      // over and the page is told nothing, as it never heard of the loss. An inactive window with
      // the button up does not get here, and its loss is sent on below.
      if (!active) window->watch_move();
      if (active) window->end_move();
      return;
    }
    window->end_move();
  }
  window->send_event("vantle:focus-changed", active ? "true" : "false");
}

bool WebWindow::primary_button_down() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  GdkModifierType mask{};
  // Reads the buttons as they are now, as no button event may reach the window while the window
  // manager has the pointer.
  gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(window_)), nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

void WebWindow::watch_move() {
  if (move_watch_ != 0) return;
  button_up_at_ = 0;
  move_watch_ = g_timeout_add(
      MOVE_POLL_MS,
      [](gpointer self) -> gboolean {
        auto* window = static_cast<WebWindow*>(self);
        if (window->primary_button_down()) {
          window->button_up_at_ = 0;
          return G_SOURCE_CONTINUE;
        }
        const gint64 now = g_get_monotonic_time();
        if (window->button_up_at_ == 0) window->button_up_at_ = now;
        // If the button is first seen up at 1000 ms, a window still inactive at 1300 ms is
        // reported as having lost the focus. A button pressed again in between starts the count
        // anew.
        if (now - window->button_up_at_ < MOVE_UNGRAB_GRACE_MS * 1000) return G_SOURCE_CONTINUE;
        // The source ends itself, so its id is forgotten before end_move() could remove it a
        // second time.
        window->move_watch_ = 0;
        window->moving_ = false;
        if (!gtk_window_is_active(window->window_)) {
          window->send_event("vantle:focus-changed", "false");
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

// Does nothing more when no move is on, so on_destroy() calls it in any case.
void WebWindow::end_move() {
  moving_ = false;
  if (move_watch_ != 0) {
    g_source_remove(move_watch_);
    move_watch_ = 0;
  }
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (!window->hooks_.message) return FALSE;
  window->hooks_.message(*window, value, reply);
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The views show only the embedded pages.
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // With the slash, since a longer origin that begins with the same characters would match the
  // bare one.
  const std::string prefix = std::string(APP_ORIGIN) + "/";
  const bool allowed = uri != nullptr && (g_str_has_prefix(uri, prefix.c_str()) ||
                                          g_strcmp0(uri, "about:blank") == 0);
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has no listeners yet; events wait for its "ready".
  if (event == WEBKIT_LOAD_STARTED) static_cast<WebWindow*>(self)->mark_not_ready();
}

void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                          gpointer self) {
  // note_crash() decides from the time of the crash whether one more reload is worth trying; the
  // reload starts a new load, so events queue again until the page is ready.
  if (static_cast<WebWindow*>(self)->crashes_.note_crash(std::chrono::steady_clock::now())) {
    webkit_web_view_reload(view);
    return;
  }
  // A page that brings its process down again at once would do so for ever.
  webkit_web_view_load_plain_text(view, WEB_PROCESS_GAVE_UP);
}

// Connected only under automation; it skips close_requested, so the page is not asked.
void WebWindow::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<WebWindow*>(self)->destroy();
}

}  // namespace vantle
