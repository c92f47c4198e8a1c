// The hotkey commands of the settings page: `settings_hotkey_workflow`
// (start, commit or cancel a recording) and `settings_reset_hotkey`, which
// fail with a plain text, and `settings_hotkey_service`, which tells what
// carries the hotkey on this desktop. All run on the main thread.
#pragma once

#include <expected>
#include <string>

#include "command/dispatcher.h"
#include "core/json.h"
#include "host/host.h"
#include "host/shortcut_service.h"
#include "hotkey/workflow.h"

namespace vantle {

// Decodes the `action` argument by its `kind`. A refusal is the command
// layer's text naming the command and the `action` key.
std::expected<HotkeyWorkflowAction, std::string> decode_hotkey_action(const Json& action);

void register_hotkey_commands(Dispatcher& dispatcher, HotkeyContext& context);

// {"service": "x11" | "portal" | "none", "trigger": the desktop's words or
// null, "failure": why the desktop refused the shortcut, or null}: the answer of
// `settings_hotkey_service` and the payload of the event "hotkey-service-changed".
Json hotkey_service_json(const ShortcutStatus& status);

// The desktop's shortcut service changed what it carries or what it bound:
// every page hears "hotkey-service-changed".
void on_shortcut_service_changed(Host& host, const ShortcutStatus& status);

}  // namespace vantle
