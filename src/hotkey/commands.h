// The two hotkey commands of the settings page: `settings_hotkey_workflow`
// (start, commit or cancel a recording) and `settings_reset_hotkey`. Both run
// on the main thread and fail with a plain text.
#pragma once

#include <expected>
#include <string>

#include "command/dispatcher.h"
#include "core/json.h"
#include "hotkey/workflow.h"

namespace vantle {

// Decodes the `action` argument by its `kind`. A refusal is the command
// layer's text naming the command and the `action` key.
std::expected<HotkeyWorkflowAction, std::string> decode_hotkey_action(const Json& action);

void register_hotkey_commands(Dispatcher& dispatcher, HotkeyContext& context);

}  // namespace vantle
