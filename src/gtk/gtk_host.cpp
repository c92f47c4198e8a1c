/*
 * Carries out on the GTK side what the application asks of its host, and passes tray clicks,
 * hotkeys and window closings back through the handlers in events_. Windows live in a map keyed by
 * label, and shared ownership lets one outlast its entry while its own handlers still run. Calls
 * such as emit, notify, start_timer and exit come in two halves: the first takes over its
 * arguments and gives them to on_main_loop, and the _on_main half touches the windows, timers or
 * clipboard.
 */
#include "gtk/gtk_host.h"

#include <memory>
#include <utility>

#include "gtk/activation_token.h"
#include "gtk/app_icon.h"
#include "gtk/notifier.h"
#include "gtk/web_context.h"

namespace vantle {
namespace {

// How long quitting waits for a clipboard owner to answer.
constexpr guint EXIT_GRACE_MS = 1500;

// The unused pointer gives this the signature g_timeout_add_once expects.
void quit_application(gpointer) { g_application_quit(g_application_get_default()); }

WebWindowSetup window_setup(WebKitWebContext* context, const DesktopOptions& options) {
  return WebWindowSetup{context, options.automation, options.test_pages.has_value()};
}

}  // namespace

GtkHost::GtkHost(DesktopOptions options) : options_(std::move(options)) {
  shortcuts_ = choose_shortcut_service(ShortcutEvents{
      [this](const ShortcutActivation& activation) { on_hotkey(activation); },
      [this](const ShortcutStatus& status) {
        // Handlers are looked up when an event comes, not captured here, because they are
        // connected only after construction; until then the event is dropped.
        if (events_.shortcut_service_changed) events_.shortcut_service_changed(status);
      },
  });
  context_ = create_web_context(
      options_, [this] { return create_automation_view(); },
      [this]() -> std::optional<std::string> {
        if (!events_.site_icon_origin) return std::nullopt;
        return events_.site_icon_origin();
      });
  icon_ = load_app_icon();
  if (GList* icons = window_icon_list(icon_); icons != nullptr) {
    gtk_window_set_default_icon_list(icons);
    // GTK holds its own references to the icons, so the list and the references in it are released
    // here.
    g_list_free_full(icons, g_object_unref);
  }
}

GtkHost::~GtkHost() {
  // Windows and tray go before the icon and web context references they were created with are
  // given up.
  windows_.clear();
  tray_.reset();
  if (icon_ != nullptr) g_object_unref(icon_);
  if (context_ != nullptr) g_object_unref(context_);
}

WebWindow* GtkHost::find(std::string_view label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

WebWindowHooks GtkHost::window_hooks() {
  return WebWindowHooks{
      [this](WebWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
        on_page_message(window, value, reply);
      },
      [this](WebWindow& window) { on_close_requested(window); },
      [this](WebWindow& window) { on_destroyed(window); },
  };
}

bool GtkHost::window_exists(std::string_view label) { return find(label) != nullptr; }

std::expected<void, std::string> GtkHost::create_window(const WindowConfig& config) {
  // The label is the map key: without this check, emplace would keep the old window and drop the
  // new one.
  if (find(config.label) != nullptr) {
    return std::unexpected("a window with the label `" + config.label + "` already exists");
  }
  auto window = WebWindow::create(config, window_setup(context_, options_), window_hooks());
  if (window == nullptr || window->window() == nullptr) {
    return std::unexpected("failed to create the window `" + config.label + "`");
  }
  windows_.emplace(config.label, std::move(window));
  return {};
}

WebKitWebView* GtkHost::create_automation_view() {
  std::string label = "automation-" + std::to_string(++automation_views_);
  auto window =
      WebWindow::wrap_automation_view(label, window_setup(context_, options_), window_hooks());
  // The view is read before the window is moved into the map, after which the local pointer is
  // null.
  WebKitWebView* view = window->view();
  windows_.emplace(std::move(label), std::move(window));
  return view;
}

void GtkHost::show_window(std::string_view label) {
  if (auto* window = find(label)) window->show();
}

void GtkHost::hide_window(std::string_view label) {
  if (auto* window = find(label)) window->hide();
}

void GtkHost::focus_window(std::string_view label) {
  // The hotkey's own time lets window managers that guard against focus
  // stealing see the user's request.
  const guint32 time = hotkey_time_ != 0 ? hotkey_time_ : gtk_get_current_event_time();
  if (auto* window = find(label)) window->focus(time);
}

void GtkHost::set_window_focusable(std::string_view label, bool focusable) {
  if (auto* window = find(label)) window->set_focusable(focusable);
}

bool GtkHost::is_window_visible(std::string_view label) {
  auto* window = find(label);
  return window != nullptr && window->is_visible();
}

void GtkHost::emit(std::string_view event, const Json& payload) {
  // The payload becomes text here, so the caller's Json need not outlive the call. Invalid UTF-8
  // is replaced rather than making dump throw.
  on_main_loop(&GtkHost::emit_on_main, std::string(event),
               payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void GtkHost::emit_on_main(std::string event, std::string payload) {
  // Copied first: a page's answer may create or destroy windows.
  std::vector<std::weak_ptr<WebWindow>> targets;
  for (const auto& [label, window] : windows_) targets.push_back(window);
  for (const auto& target : targets) {
    // A window destroyed by an earlier delivery fails to lock and is skipped; a live one is kept
    // alive while it is sent the event.
    if (auto window = target.lock()) window->send_event(event, payload);
  }
}

std::expected<void, std::string> GtkHost::create_tray(const std::vector<TrayEntry>& menu) {
  auto tray = Tray::create(menu, icon_, [this](std::string_view id) {
    if (events_.tray_entry) events_.tray_entry(id);
  });
  // On failure the previous tray, if there is one, stays in place.
  if (!tray) return std::unexpected(tray.error());
  tray_ = std::move(*tray);
  return {};
}

bool GtkHost::register_shortcut(std::string_view accelerator) {
  return shortcuts_->add(accelerator);
}

void GtkHost::unregister_shortcut(std::string_view accelerator) { shortcuts_->remove(accelerator); }

void GtkHost::on_hotkey(const ShortcutActivation& activation) {
  // The token is used before the handler runs, so that it is in effect when the handler shows or
  // focuses a window.
  if (activation.pressed) use_activation_token(activation.activation_token);
  hotkey_time_ = activation.pressed ? activation.time : 0;
  if (events_.hotkey) events_.hotkey(activation.pressed);
  // The time counts only while the handler runs. Left set, it would make later focus_window calls
  // use an old hotkey's time instead of the current event's.
  hotkey_time_ = 0;
}

void GtkHost::notify(std::string_view title, std::string_view body, Delivered delivered) {
  on_main_loop(&GtkHost::notify_on_main, std::string(title), std::string(body),
               std::move(delivered));
}

void GtkHost::notify_on_main(std::string title, std::string body, Delivered delivered) {
  send_notification(std::move(title), std::move(body), std::move(delivered));
}

void GtkHost::run_task(Task task) { tasks_.run(std::move(task)); }

void GtkHost::run_on_bw_lane(Task task) { bw_lane_.run(std::move(task)); }

void GtkHost::run_on_main(Task task) { run_on_main_loop(std::move(task)); }

TimerId GtkHost::start_timer(MonoTime deadline, Task task) {
  // The id is drawn before the start is passed on, so the caller gets it whether or not the timer
  // is armed yet.
  const TimerId id = ++last_timer_;
  on_main_loop(&GtkHost::start_timer_on_main, id, deadline, std::move(task));
  return id;
}

void GtkHost::start_timer_on_main(TimerId id, MonoTime deadline, Task task) {
  timers_.start(id, deadline, std::move(task));
}

void GtkHost::cancel_timer(TimerId timer) { on_main_loop(&GtkHost::cancel_timer_on_main, timer); }

void GtkHost::cancel_timer_on_main(TimerId timer) { timers_.cancel(timer); }

void GtkHost::clear_copied_text() { on_main_loop(&GtkHost::clear_copied_text_on_main); }

void GtkHost::clear_copied_text_on_main() { clipboard_.clear_if_ours(); }

void GtkHost::watch_screen_lock(bool watching) {
  screen_lock_chosen_ = watching;
  update_screen_lock_watch();
}

void GtkHost::type_into_target(TypingRequest request, TypingDone done) {
  // Runs are counted rather than flagged, so overlapping ones keep the watch alive: with the
  // setting off, two runs take the count to 2, the first to end leaves 1 and the watch stays, the
  // second leaves 0 and it stops.
  ++typing_runs_;
  update_screen_lock_watch();
  typist_->type(std::move(request), [this, done = std::move(done)](TypingOutcome outcome) mutable {
    // The count and the watch are brought up to date before the caller hears of the outcome, so a
    // new run started from done begins from a correct state.
    --typing_runs_;
    update_screen_lock_watch();
    done(std::move(outcome));
  });
}

// The lock is watched while the setting asks for it or typing is under way. Both sources come
// through here, and set_watching is called only when the combined answer changes.
void GtkHost::update_screen_lock_watch() {
  const bool wanted = screen_lock_chosen_ || typing_runs_ > 0;
  if (wanted == screen_lock_watched_) return;
  screen_lock_watched_ = wanted;
  screen_lock_.set_watching(wanted);
}

void GtkHost::exit(int code) { on_main_loop(&GtkHost::exit_on_main, code); }

void GtkHost::exit_on_main(int code) {
  // Stored before the loop can end, because the code is read from the host after run_application
  // has returned.
  exit_code_ = code;
  // A clipboard manager may have taken our copy; the loop runs on until it
  // has answered whether it still holds it (and was emptied), or a moment
  // has passed.
  clipboard_.clear_if_ours();
  // This must follow clear_if_ours, which registers the pending comparison; asked earlier, it
  // would find none and quit at once.
  clipboard_.when_settled([] { quit_application(nullptr); });
  // Started in either case, so an owner that does not answer delays the exit by about 1.5 seconds
  // at most.
  g_timeout_add_once(EXIT_GRACE_MS, quit_application, nullptr);
}

void GtkHost::on_close_requested(WebWindow& window) {
  const std::string label = window.label();
  // True from the handler means the request is dealt with; otherwise the page decides.
  if (events_.close_requested && events_.close_requested(label)) return;
  // The answer may come after the window has gone, so only a weak reference is held while waiting.
  window.ask_page_about_close([weak = window.weak_from_this()](bool prevented) {
    if (prevented) return;
    if (auto alive = weak.lock()) alive->destroy();
  });
}

void GtkHost::on_destroyed(WebWindow& window) {
  // Copied because the label is still needed after the window has been handed over for release.
  const std::string label = window.label();
  auto found = windows_.find(label);
  // The pointer is compared as well as the label, so a repeated call, or one from a window whose
  // label now belongs to another, removes nothing.
  if (found == windows_.end() || found->second.get() != &window) return;
  // Released later: the window's own destroy handler is still on the stack.
  std::shared_ptr<WebWindow> keep = std::move(found->second);
  windows_.erase(found);
  run_on_main([keep = std::move(keep)] {});
  // Told last, when the entry is gone, so the handler finds the label free and may create a window
  // under it again.
  if (events_.window_destroyed) events_.window_destroyed(label);
}

}  // namespace vantle
