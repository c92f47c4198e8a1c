/*
 * Moves the global hotkey between being registered and being released while `recording_session`
 * names the page's session. A change updates the record under the lock, drops the lock to talk to
 * the host, and locks again to store what registered. `current` keeps its text during a recording,
 * which lets a cancel, a refused commit or a closed window bring the old hotkey back. Ended
 * sessions are remembered, so requests may arrive late or twice.
 */
#include "hotkey/workflow.h"

#include <type_traits>

#include "core/text.h"

namespace vantle {
namespace {

HotkeyWorkflowResult armed(std::optional<std::string> hotkey) {
  return HotkeyWorkflowResult{false, std::nullopt, std::move(hotkey)};
}

// Registers `previous` (or a built-in candidate) again after a recording or
// a failed change, and records what registered. Runs with no lock held.
std::optional<std::string> restore(HotkeyContext& context,
                                   const std::optional<std::string>& previous) {
  // The result can differ from `previous`: if the host refuses the old text a built-in one takes
  // its place, and if it refuses them all `current` becomes absent.
  std::optional<std::string> registered = register_with_fallbacks(context.host, previous);
  context.hotkey.lock()->current = registered;
  return registered;
}

// The tail of every change: `registered` is saved as the preference and
// recorded; when the save fails it is released and `previous` restored.
HotkeyOutcome save_registered(HotkeyContext& context, std::string registered,
                              const std::optional<std::string>& previous) {
  // The text is already registered at this point, so a failed save has something to undo.
  if (auto saved = set_hotkey(context.preferences, registered); !saved) {
    // Must come before the restore: `previous` may be the same text, and releasing it afterwards
    // would drop the hotkey just restored.
    unregister_hotkey(context.host, registered);
    restore(context, previous);
    return std::unexpected(HOTKEY_SAVE_FAILURE_PREFIX + saved.error());
  }
  context.hotkey.lock()->current = registered;
  return armed(std::move(registered));
}

}  // namespace

Json HotkeyWorkflowResult::to_json() const {
  Json object = Json::object();
  object["recording"] = recording;
  object["sessionId"] = optional_json(session_id);
  object["hotkey"] = optional_json(hotkey);
  return object;
}

HotkeyOutcome settings_hotkey_workflow(HotkeyContext& context, HotkeyWorkflowAction action) {
  return std::visit(
      [&context](auto&& chosen) -> HotkeyOutcome {
        using Chosen = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<Chosen, StartRecording>) {
          return start_recording(context, std::move(chosen.session_id));
        } else if constexpr (std::is_same_v<Chosen, CommitRecording>) {
          return commit_recording(context, std::move(chosen.session_id), chosen.shortcut);
        } else {
          return cancel_recording(context, std::move(chosen.session_id));
        }
      },
      std::move(action));
}

HotkeyOutcome start_recording(HotkeyContext& context, std::string session_id) {
  std::optional<std::string> released;
  {
    auto state = context.hotkey.lock();
    // A cancel can arrive before its own start. The session is then already ended, and the hotkey
    // stays registered.
    if (state->has_ended(session_id)) return armed(state->current);
    if (state->recording_session) {
      if (*state->recording_session != session_id) {
        return std::unexpected("Hotkey recording is already in progress.");
      }
      // A repeated start from the recording session gets the same answer without a second release.
      return HotkeyWorkflowResult{true, std::move(session_id), state->current};
    }
    // Claimed under the same lock as the checks above, so two starts cannot both pass them.
    state->recording_session = session_id;
    released = state->current;
  }
  // `current` keeps the released text, so the answer still shows it.
  if (released) unregister_hotkey(context.host, *released);
  return HotkeyWorkflowResult{true, std::move(session_id), std::move(released)};
}

HotkeyOutcome cancel_recording(HotkeyContext& context, std::string session_id) {
  std::optional<std::string> previous;
  {
    auto state = context.hotkey.lock();
    // Noted even if this session is not recording, so that a start arriving after its cancel does
    // not begin one.
    state->note_ended(session_id);
    // An absent session differs from every string, so this also covers no recording at all.
    // Another session's recording is reported and left running.
    if (state->recording_session != session_id) {
      return HotkeyWorkflowResult{state->recording_session.has_value(), state->recording_session,
                                  state->current};
    }
    state->recording_session.reset();
    previous = state->current;
  }
  return armed(restore(context, previous));
}

HotkeyOutcome commit_recording(HotkeyContext& context, std::string session_id,
                               std::string_view shortcut_text) {
  // The text is checked before the session is touched, so after an empty or misshapen shortcut the
  // recording goes on and the page can commit again.
  std::string shortcut(trim(shortcut_text));
  if (shortcut.empty()) return std::unexpected("Hotkey cannot be empty.");
  if (auto shape = check_hotkey_shape(shortcut); !shape) return std::unexpected(shape.error());

  std::optional<std::string> previous;
  {
    auto state = context.hotkey.lock();
    if (state->recording_session != session_id) {
      return std::unexpected("Recording session ended.");
    }
    // The session is over from here on, even if the host refuses the shortcut; another try needs a
    // start with a new identifier.
    state->note_ended(std::move(session_id));
    state->recording_session.reset();
    previous = state->current;
  }

  // Nothing is released first, because start_recording already released the old hotkey.
  if (!register_hotkey(context.host, shortcut)) {
    restore(context, previous);
    return std::unexpected("This hotkey is unavailable. Try a different key combination.");
  }
  return save_registered(context, std::move(shortcut), previous);
}

HotkeyOutcome settings_reset_hotkey(HotkeyContext& context) {
  std::optional<std::string> previous;
  {
    auto state = context.hotkey.lock();
    if (state->recording_session) {
      state->note_ended(std::move(*state->recording_session));
      // Moving the text out leaves the optional engaged, so this reset is what ends the recording.
      // A late commit from that session is then refused.
      state->recording_session.reset();
    }
    previous = state->current;
  }
  // Released before the search, since the old text may itself be the first candidate. After a
  // recording it was released already, and a failed second release is ignored.
  if (previous) unregister_hotkey(context.host, *previous);

  // Passing the first built-in text as the preferred one keeps the built-in order, as its repeat
  // is skipped.
  std::optional<std::string> registered =
      register_with_fallbacks(context.host, BUILT_IN_HOTKEYS.front());
  if (!registered) {
    restore(context, previous);
    return std::unexpected("Default hotkey is unavailable. Try a different key combination.");
  }
  return save_registered(context, std::move(*registered), previous);
}

void end_recording_on_settings_close(HotkeyContext& context) {
  std::optional<std::string> previous;
  {
    auto state = context.hotkey.lock();
    // When the close request is followed by the destruction, the second call finds no session and
    // registers nothing again.
    if (!state->recording_session) return;
    state->note_ended(std::move(*state->recording_session));
    state->recording_session.reset();
    previous = state->current;
  }
  restore(context, previous);
}

}  // namespace vantle
