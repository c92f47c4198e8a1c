/*
 * Connects three page commands to the hotkey code. Each handler turns its arguments into a Job,
 * and the Job does the work when it runs. For the workflow command the action is decoded before
 * the Job exists, so a malformed request is refused without reaching the workflow. The handlers
 * and Jobs hold the context by reference, so it must outlive them.
 */
#include "settings/hotkey_commands.h"

namespace vantle {
namespace {

// Shared by the registration and the refusal text, so a rename changes both together.
constexpr const char* WORKFLOW_COMMAND = "settings_hotkey_workflow";
constexpr const char* RESET_COMMAND = "settings_reset_hotkey";

// A missing kind gives: invalid args `action` for command `settings_hotkey_workflow`: missing
// field `kind`.
std::string action_refusal(const std::string& detail) {
  return std::string("invalid args `action` for command `") + WORKFLOW_COMMAND + "`: " + detail;
}

// A required text member of the action object; null counts as missing.
std::expected<std::string, std::string> member_text(const Json& action, const char* key) {
  auto it = action.find(key);
  if (it == action.end() || it->is_null()) {
    return std::unexpected(action_refusal(std::string("missing field `") + key + "`"));
  }
  if (!it->is_string()) {
    return std::unexpected(
        action_refusal(std::string("invalid type for field `") + key + "`, expected a string"));
  }
  return it->get<std::string>();
}

// A failure travels as plain text, a success as the JSON the workflow result builds of itself.
Outcome to_workflow_outcome(HotkeyOutcome&& outcome) {
  if (!outcome) return text_failure(outcome.error());
  return outcome->to_json();
}

}  // namespace

std::expected<HotkeyWorkflowAction, std::string> decode_hotkey_action(const Json& action) {
  if (!action.is_object()) return std::unexpected(action_refusal("expected an object"));
  auto kind = member_text(action, "kind");
  if (!kind) return std::unexpected(kind.error());
  // Read early because all three kinds need it, but its error is held until the kind is
  // recognised. An unknown kind without a sessionId is therefore reported as an unknown variant,
  // not as a missing field.
  auto session_id = member_text(action, "sessionId");
  if (*kind == "startRecording") {
    if (!session_id) return std::unexpected(session_id.error());
    return StartRecording{std::move(*session_id)};
  }
  if (*kind == "commitRecording") {
    if (!session_id) return std::unexpected(session_id.error());
    // Read after the session check, so when both are missing the refusal names sessionId. Only
    // presence and type are tested here, not the shape of the hotkey.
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
  dispatcher.add(
      Command{WORKFLOW_COMMAND, RunsOn::main,
              [&context](ArgReader& args, const CallContext&) -> std::expected<Job, std::string> {
                auto object = args.object("action");
                if (!object) return std::unexpected(object.error());
                auto action = decode_hotkey_action(*object);
                if (!action) return std::unexpected(action.error());
                // The lambda is mutable so that the action can be moved out of its capture; the
                // Job is therefore good for one run only.
                return Job([&context, action = std::move(*action)]() mutable -> Outcome {
                  return to_workflow_outcome(settings_hotkey_workflow(context, std::move(action)));
                });
              }});
  dispatcher.add(
      Command{RESET_COMMAND, RunsOn::main,
              [&context](ArgReader&, const CallContext&) -> std::expected<Job, std::string> {
                return Job([&context]() -> Outcome {
                  return to_workflow_outcome(settings_reset_hotkey(context));
                });
              }});
  dispatcher.add(
      Command{"settings_hotkey_service", RunsOn::main,
              [&context](ArgReader&, const CallContext&) -> std::expected<Job, std::string> {
                return Job([&context]() -> Outcome {
                  // Asked when the Job runs, so the page gets the status of that moment rather
                  // than of registration.
                  return hotkey_service_json(context.host.shortcut_status());
                });
              }});
}

// The trigger key is present even without a value, as null, so the page can rely on both keys.
Json hotkey_service_json(const ShortcutStatus& status) {
  return Json{{"service", shortcut_service_name(status.kind)},
              {"trigger", status.trigger ? Json(*status.trigger) : Json(nullptr)}};
}

}  // namespace vantle
