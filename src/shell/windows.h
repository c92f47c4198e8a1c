// The overlay's show, hide and toggle, the secondary windows, and the terms
// gate that stands in front of all of them.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "command/dispatcher.h"
#include "host/host.h"
#include "preferences/store.h"

namespace vantle {

class WindowControl {
 public:
  // `overlay_shown` runs after every show of the overlay (but the one that
  // follows the terms' acceptance): the session check and the sync of a
  // stale vault.
  WindowControl(Host& host, PreferencesRecord& preferences, std::function<void()> overlay_shown)
      : host_(host), preferences_(preferences), overlay_shown_(std::move(overlay_shown)) {}

  // True when the current terms are accepted; otherwise hides the overlay and
  // the settings window, brings up the terms window and answers false.
  bool require_terms_accepted();

  std::expected<void, std::string> ensure_main_window();
  void show_overlay();
  void hide_overlay();
  void toggle_overlay_window();
  void show_main();

  std::expected<void, std::string> open_settings_window();
  std::expected<void, std::string> open_terms_window();

  // After the terms are accepted: announces it and shows the overlay, when
  // it exists, without the gate, the event and the session check of
  // `show_overlay`; hides the terms window first when asked to.
  void continue_to_overlay(bool hide_terms_window);
  void hide_terms_window();

  // The window manager asks to close `label`; true when the close is prevented.
  bool on_close_requested(std::string_view label);

 private:
  Host& host_;
  PreferencesRecord& preferences_;
  std::function<void()> overlay_shown_;
};

void register_window_commands(Dispatcher& dispatcher, WindowControl& windows, Host& host);

}  // namespace vantle
