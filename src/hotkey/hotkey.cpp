/*
 * Chooses and registers the global hotkey and keeps the record of what registered. At start-up the
 * saved text is tried first, then the built-in ones, and the first that the host takes is stored.
 * The recording workflow uses the same search to get a hotkey back after a recording.
 */
#include "hotkey/hotkey.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "host/accelerator.h"

namespace vantle {

bool HotkeyState::has_ended(std::string_view session_id) const {
  return std::ranges::find(ended_sessions, session_id) != ended_sessions.end();
}

void HotkeyState::note_ended(std::string session_id) {
  // A repeat keeps its old place in the queue and does not count as newer.
  if (has_ended(session_id)) return;
  ended_sessions.push_back(std::move(session_id));
  // Each call adds at most one entry, so one removal is enough: the 17th session drops the first.
  if (ended_sessions.size() > ENDED_SESSIONS_LIMIT) ended_sessions.pop_front();
}

std::expected<void, std::string> check_hotkey_shape(std::string_view text) {
  const std::vector<std::string_view> named = accelerator_parts(text);
  const auto parts = static_cast<long>(named.size());
  const auto modifiers =
      std::ranges::count_if(named, [](std::string_view part) { return modifier_named(part) != 0; });
  // `Alt+Shift+P` has 3 parts, 2 of them modifiers, which leaves 1 and passes. Three modifiers
  // alone leave 0 and fail.
  if (parts >= 3 && modifiers >= 2 && parts - modifiers >= 1) return {};
  return std::unexpected(HOTKEY_SHAPE_FAILURE);
}

bool register_hotkey(Host& host, std::string_view text) { return host.register_shortcut(text); }

void unregister_hotkey(Host& host, std::string_view text) { host.unregister_shortcut(text); }

std::optional<std::string> register_with_fallbacks(Host& host,
                                                   std::optional<std::string_view> preferred) {
  std::vector<std::string_view> candidates;
  if (preferred) {
    std::string_view trimmed = trim(*preferred);
    if (!trimmed.empty()) candidates.push_back(trimmed);
  }
  for (std::string_view built_in : BUILT_IN_HOTKEYS) {
    // A saved `alt+shift+p` keeps the built-in `Alt+Shift+P` off the list. Only the text is
    // compared, so `Shift+Alt+P` is not seen as a repeat.
    bool repeated = std::ranges::any_of(candidates, [built_in](std::string_view earlier) {
      return equals_ignoring_ascii_case(earlier, built_in);
    });
    if (!repeated) candidates.push_back(built_in);
  }
  for (std::string_view candidate : candidates) {
    if (!check_hotkey_shape(candidate)) continue;
    // The candidates are views into the caller's text and the constants, so the winner is returned
    // as a copy.
    if (register_hotkey(host, candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

void setup_hotkey(HotkeyContext& context) {
  // Read under the preferences lock, which is released before registering.
  std::optional<std::string> saved = read_hotkey(context.preferences);
  std::optional<std::string> registered = register_with_fallbacks(context.host, saved);
  // Stores an absent value too, when no candidate registered.
  context.hotkey.lock()->current = std::move(registered);
}

void on_hotkey_event(HotkeyContext& context, bool pressed) {
  // The callback is tested because calling an empty std::function throws.
  if (pressed && context.toggle_overlay) context.toggle_overlay();
}

std::optional<std::string> current_hotkey(HotkeyRecord& hotkey) {
  return hotkey.with([](HotkeyState& state) { return state.current; });
}

}  // namespace vantle
