// Recording a new global hotkey from the settings page, going back to the
// default, and ending a recording when the settings window closes. While a
// session records, the current hotkey is released so the pressed keys reach
// the page. The hotkey lock is never held across a call to the shortcut
// service or a preferences save.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "core/json.h"
#include "hotkey/hotkey.h"

namespace vantle {

// Session identifiers are chosen by the page and compared byte for byte.
struct StartRecording {
  std::string session_id;
};
struct CommitRecording {
  std::string session_id;
  std::string shortcut;
};
struct CancelRecording {
  std::string session_id;
};
using HotkeyWorkflowAction = std::variant<StartRecording, CommitRecording, CancelRecording>;

// The answer of both hotkey commands.
struct HotkeyWorkflowResult {
  bool recording = false;
  // Present exactly when `recording` is true.
  std::optional<std::string> session_id;
  std::optional<std::string> hotkey;

  // {"recording", "sessionId", "hotkey"} in that order, absent values null.
  [[nodiscard]] Json to_json() const;

  friend bool operator==(const HotkeyWorkflowResult&, const HotkeyWorkflowResult&) = default;
};

// A result, or the plain failure text the page shows.
using HotkeyOutcome = std::expected<HotkeyWorkflowResult, std::string>;

inline constexpr const char* HOTKEY_SAVE_FAILURE_PREFIX = "Failed to save hotkey preference: ";

HotkeyOutcome settings_hotkey_workflow(HotkeyContext& context, HotkeyWorkflowAction action);
HotkeyOutcome start_recording(HotkeyContext& context, std::string session_id);
HotkeyOutcome commit_recording(HotkeyContext& context, std::string session_id,
                               std::string_view shortcut);
HotkeyOutcome cancel_recording(HotkeyContext& context, std::string session_id);

// Ends any recording, then registers the first built-in candidate that the
// service accepts and saves it as the preference.
HotkeyOutcome settings_reset_hotkey(HotkeyContext& context);

// Run for the settings window's close request and for its destruction: ends
// the recording session, if any, and registers the hotkey again.
void end_recording_on_settings_close(HotkeyContext& context);

}  // namespace vantle
