// The global hotkey: its record, the shape every hotkey must have, its
// registration with the host's shortcut service (with the fixed order of
// candidates tried when the preferred text cannot be had), and its entry
// points for the application: registration at start-up, presses and
// releases, and the text the settings snapshot shows.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/guarded.h"
#include "host/host.h"
#include "preferences/store.h"

namespace vantle {

// The record: the text that is (or was last) registered, the recording
// session in progress, and the sessions that have ended recently so a late
// request from one of them cannot start recording again.
inline constexpr const char* HOTKEY_LOCK_POISONED = "hotkey lock poisoned";
inline constexpr std::size_t ENDED_SESSIONS_LIMIT = 16;

struct HotkeyState {
  // Absent when no candidate could be registered.
  std::optional<std::string> current;
  std::optional<std::string> recording_session;
  // Oldest first, no duplicates, at most ENDED_SESSIONS_LIMIT.
  std::deque<std::string> ended_sessions;

  bool has_ended(std::string_view session_id) const;
  // Remembers an ended session; a new one beyond the limit drops the oldest.
  void note_ended(std::string session_id);
};

using HotkeyRecord = Guarded<HotkeyState>;

// What the hotkey needs from the application.
struct HotkeyContext {
  PreferencesRecord& preferences;
  HotkeyRecord& hotkey;
  Host& host;
  // Shows or hides the overlay; run on each press of the registered hotkey.
  std::function<void()> toggle_overlay;
};

// The shape: at least two modifier keys and at least one other key. Which
// key names exist is left to the shortcut service. Parts are the texts
// between "+" signs, trimmed, empty ones dropped.
inline constexpr const char* HOTKEY_SHAPE_FAILURE =
    "Hotkey must include at least two modifier keys and one non-modifier key.";
std::expected<void, std::string> check_hotkey_shape(std::string_view text);

inline constexpr std::array<std::string_view, 2> BUILT_IN_HOTKEYS{"Alt+Shift+P",
                                                                  "CommandOrControl+Shift+P"};

// True when the service took the text; presses then reach the application's
// hotkey callback. Why a text was refused is never shown to the user.
bool register_hotkey(Host& host, std::string_view text);

// Releases the text; failures are ignored.
void unregister_hotkey(Host& host, std::string_view text);

// Tries the trimmed preferred text (when not blank), then the built-in
// candidates, skipping repeats (ASCII case ignored) and texts of the wrong
// shape. Returns the first text that registered, as written in that list.
std::optional<std::string> register_with_fallbacks(Host& host,
                                                   std::optional<std::string_view> preferred);

// Start-up step: registers the saved hotkey, or a built-in candidate when it
// cannot be had, and records the result. The preferences are not changed.
void setup_hotkey(HotkeyContext& context);

// A press toggles the overlay; a release does nothing.
void on_hotkey_event(HotkeyContext& context, bool pressed);

std::optional<std::string> current_hotkey(HotkeyRecord& hotkey);

}  // namespace vantle
