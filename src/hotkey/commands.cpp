/*
 * Connects the settings page to the hotkey workflow: a JSON argument becomes a typed action, the
 * action runs, and its result returns as JSON or as a plain text. The workflow handler takes an
 * action that is already decoded, so a malformed one changes no hotkey state. One function builds
 * the service status for both the query and the change event, which keeps their shapes equal.
 */
#include "hotkey/commands.h"

namespace vantle {
namespace {

constexpr const char* WORKFLOW_COMMAND = "settings_hotkey_workflow";
constexpr const char* RESET_COMMAND = "settings_reset_hotkey";

std::string action_refusal(const std::string& detail) {
  return std::string("invalid args `action` for command `") + WORKFLOW_COMMAND + "`: " + detail;
}

// A required text member of the action object; null counts as missing.
std::expected<std::string, std::string> member_text(const Json& action, const char* key) {
  auto it = action.find(key);
  // An empty string is not missing and passes here; commit_recording is what refuses an empty
  // shortcut.
  if (it == action.end() || it->is_null()) {
    return std::unexpected(action_refusal(std::string("missing field `") + key + "`"));
  }
  if (!it->is_string()) {
    return std::unexpected(
        action_refusal(std::string("invalid type for field `") + key + "`, expected a string"));
  }
  return it->get<std::string>();
}

Outcome to_workflow_outcome(HotkeyOutcome&& outcome) {
  if (!outcome) return text_failure(outcome.error());
  return outcome->to_json();
}

}  // namespace

std::expected<HotkeyWorkflowAction, std::string> decode_hotkey_action(const Json& action) {
  if (!action.is_object()) return std::unexpected(action_refusal("expected an object"));
  auto kind = member_text(action, "kind");
  if (!kind) return std::unexpected(kind.error());
  // Read early but judged only inside the known kinds, so an unknown kind without a sessionId is
  // refused for its kind, not for the missing field.
  auto session_id = member_text(action, "sessionId");
  if (*kind == "startRecording") {
    if (!session_id) return std::unexpected(session_id.error());
    return StartRecording{std::move(*session_id)};
  }
  if (*kind == "commitRecording") {
    if (!session_id) return std::unexpected(session_id.error());
    // Read after the session check, so when both members are missing the refusal names
    // `sessionId`.
    auto shortcut = member_text(action, "shortcut");
    if (!shortcut) return std::unexpected(shortcut.error());
    return CommitRecording{std::move(*session_id), std::move(*shortcut)};
  }
  if (*kind == "cancelRecording") {
    if (!session_id) return std::unexpected(session_id.error());
    return CancelRecording{std::move(*session_id)};
  }
  return std::unexpected(
      action_refusal("unknown variant `" + *kind +
                     "`, expected one of `startRecording`, `commitRecording`, `cancelRecording`"));
}

void register_hotkey_commands(Dispatcher& dispatcher, HotkeyContext& context) {
  // The `action` object, decoded by its `kind`.
  struct ActionArg {
    using type = HotkeyWorkflowAction;
    Decoded<type> read(ArgReader& reader) const {
      auto object = reader.object("action");
      if (!object) return std::unexpected(object.error());
      return decode_hotkey_action(*object);
    }
  };
  // The handlers keep this reference after the function returns, so the context must live as long
  // as the dispatcher can run them.
  HotkeyContext& c = context;
  dispatcher.add(
      command(WORKFLOW_COMMAND, RunsOn::main, args(ActionArg{}), [&c](HotkeyWorkflowAction action) {
        return to_workflow_outcome(settings_hotkey_workflow(c, std::move(action)));
      }));
  dispatcher.add(command(RESET_COMMAND, RunsOn::main,
                         [&c] { return to_workflow_outcome(settings_reset_hotkey(c)); }));
  // Asks the host on each call instead of keeping a copy, so the answer follows a service that
  // changes what it bound.
  dispatcher.add(command("settings_hotkey_service", RunsOn::main,
                         [&c] { return hotkey_service_json(c.host.shortcut_status()); }));
}

Json hotkey_service_json(const ShortcutStatus& status) {
  return Json{{"service", shortcut_service_name(status.kind)},
              {"trigger", optional_json(status.trigger)},
              {"failure", optional_json(status.failure)}};
}

// Sends the status it is given and does not ask the host again, so the caller must pass the new
// one.
void on_shortcut_service_changed(Host& host, const ShortcutStatus& status) {
  host.emit("hotkey-service-changed", hotkey_service_json(status));
}

}  // namespace vantle
