// The settings window's snapshot of account, sync, timeout and hotkey, and
// the session timeout choice.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bw/session.h"
#include "settings/flags.h"
#include "settings/preferences.h"
#include "shell/dispatcher.h"

namespace vantle {

struct SettingsContext {
  Guarded<AuthSnapshotState>& snapshot;
  PreferencesRecord& preferences;
  const AppFlagsState& flags;
  // Each reads its own record under that record's lock.
  std::function<std::optional<long long>()> last_sync_unix;
  std::function<std::optional<std::string>()> current_hotkey;
};

Json settings_snapshot(SettingsContext& context);
std::expected<void, std::string> set_session_timeout(SettingsContext& context,
                                                     std::uint64_t minutes);

void register_settings_commands(Dispatcher& dispatcher, SettingsContext& context);

}  // namespace vantle
