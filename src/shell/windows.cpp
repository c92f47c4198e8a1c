/*
 * Shows and hides the windows through the host, with acceptance of the terms checked first on the
 * toggle, show and settings paths. Window state is not cached here: existence and visibility are
 * asked of the host when needed, so a missing window is created or skipped. The commands
 * registered at the end lead into these methods, either directly on the main thread or from a task
 * that waits for it.
 */
#include "shell/windows.h"

#include <future>

#include "settings/terms.h"
#include "shell/window_config.h"

namespace vantle {
namespace {

// Window work belongs on the main thread; a task waits there for its result.
template <class F>
auto run_on_main_and_wait(Host& host, F work) -> decltype(work()) {
  std::promise<decltype(work())> done;
  auto result = done.get_future();
  // The closure borrows locals by reference, which holds because get() below keeps this frame
  // alive until the promise is set. Called on the main thread, the wait could block the very
  // thread that must run the work.
  host.run_on_main([&done, &work] { done.set_value(work()); });
  return result.get();
}

}  // namespace

bool WindowControl::require_terms_accepted() {
  if (is_terms_version_accepted(preferences_, TERMS_VERSION)) return true;
  // Read before hiding, as the answers decide what to bring back if the terms window cannot be
  // opened.
  const bool main_was_visible = host_.is_window_visible(MAIN_WINDOW);
  const bool settings_was_visible = host_.is_window_visible(SETTINGS_WINDOW);
  if (host_.window_exists(MAIN_WINDOW)) host_.hide_window(MAIN_WINDOW);
  if (host_.window_exists(SETTINGS_WINDOW)) host_.hide_window(SETTINGS_WINDOW);
  if (!open_terms_window()) {
    if (main_was_visible) host_.show_window(MAIN_WINDOW);
    if (settings_was_visible) host_.show_window(SETTINGS_WINDOW);
  }
  return false;
}

std::expected<void, std::string> WindowControl::ensure_main_window() {
  if (host_.window_exists(MAIN_WINDOW)) return {};
  return host_.create_window(overlay_recreation_config());
}

void WindowControl::show_overlay() {
  // Before the overlay takes the focus: where the typing keys type.
  host_.remember_typing_target();
  host_.set_window_focusable(MAIN_WINDOW, true);
  host_.show_window(MAIN_WINDOW);
  host_.focus_window(MAIN_WINDOW);
  host_.emit("overlay-shown", nullptr);
  overlay_shown_();
}

// Does nothing, not even send the event, when the overlay does not exist.
void WindowControl::hide_overlay() {
  if (!host_.window_exists(MAIN_WINDOW)) return;
  host_.set_window_focusable(MAIN_WINDOW, false);
  host_.hide_window(MAIN_WINDOW);
  host_.emit("overlay-hidden", nullptr);
}

void WindowControl::toggle_overlay_window() {
  if (!require_terms_accepted()) return;
  // A window recreated here starts hidden, so the visibility test below takes the show branch.
  if (!ensure_main_window()) return;
  if (host_.is_window_visible(MAIN_WINDOW)) {
    hide_overlay();
  } else {
    show_overlay();
  }
}

void WindowControl::show_main() {
  if (!require_terms_accepted()) return;
  if (!ensure_main_window()) return;
  show_overlay();
}

std::expected<void, std::string> WindowControl::open_settings_window() {
  // A refusal by the gate still counts as success, so the caller gets an error only when creation
  // fails.
  if (!require_terms_accepted()) return {};
  if (host_.window_exists(SETTINGS_WINDOW)) {
    host_.show_window(SETTINGS_WINDOW);
    host_.focus_window(SETTINGS_WINDOW);
    return {};
  }
  return host_.create_window(settings_window_config());
}

std::expected<void, std::string> WindowControl::open_terms_window() {
  if (host_.window_exists(TERMS_WINDOW)) {
    host_.emit("terms-window-opened", nullptr);
    host_.show_window(TERMS_WINDOW);
    host_.focus_window(TERMS_WINDOW);
    return {};
  }
  // The event follows a successful creation only; a failure goes back to the caller, and
  // require_terms_accepted then shows again the windows it hid.
  if (auto created = host_.create_window(terms_window_config()); !created) return created;
  host_.emit("terms-window-opened", nullptr);
  return {};
}

void WindowControl::continue_to_overlay(bool hide_terms_window) {
  host_.emit("terms-accepted", nullptr);
  if (hide_terms_window) this->hide_terms_window();
  if (host_.window_exists(MAIN_WINDOW)) {
    host_.set_window_focusable(MAIN_WINDOW, true);
    host_.show_window(MAIN_WINDOW);
    host_.focus_window(MAIN_WINDOW);
  }
}

void WindowControl::hide_terms_window() {
  if (host_.window_exists(TERMS_WINDOW)) host_.hide_window(TERMS_WINDOW);
}

bool WindowControl::on_close_requested(std::string_view label) {
  // Other windows answer false, so their close is not prevented; the overlay is only hidden and
  // stays ready for the next toggle.
  if (label != MAIN_WINDOW) return false;
  hide_overlay();
  return true;
}

void register_window_commands(Dispatcher& dispatcher, WindowControl& windows, Host& host) {
  // The lambdas hold references, so the control and the host must outlive the registered commands.
  WindowControl& w = windows;
  dispatcher.add(command("toggle_overlay", RunsOn::main, [&w] { w.toggle_overlay_window(); }));
  dispatcher.add(command("show_main", RunsOn::main, [&w] { w.show_main(); }));
  dispatcher.add(command("dismiss_overlay_for_copy", RunsOn::main, [&w] { w.hide_overlay(); }));
  dispatcher.add(command("dismiss_overlay_main_only", RunsOn::main, [&w] { w.hide_overlay(); }));
  // Tasks: each waits on its worker for the main thread to open the window.
  dispatcher.add(command("open_settings", RunsOn::task, [&w, &host] {
    return run_on_main_and_wait(host, [&w] { return w.open_settings_window(); });
  }));
  dispatcher.add(command("open_terms", RunsOn::task, [&w, &host] {
    return run_on_main_and_wait(host, [&w] { return w.open_terms_window(); });
  }));
}

}  // namespace vantle
