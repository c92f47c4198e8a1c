// The settings window's snapshot of account, sync, timeout, hotkey, the
// privacy choices and where bw is, and its commands: reading the snapshot,
// choosing the session timeout, the privacy choices of settings/privacy.h
// and the bw program of settings/bw_program.h.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bw/session.h"
#include "command/dispatcher.h"
#include "preferences/store.h"
#include "settings/flags.h"

namespace vantle {

struct SettingsContext {
  Guarded<AuthSnapshotState>& snapshot;
  PreferencesRecord& preferences;
  const AppFlagsState& flags;
  // Each reads its own record under that record's lock.
  std::function<std::optional<long long>()> last_sync_unix;
  // Whether a live session is held (the vault is unlocked).
  std::function<bool()> has_session;
  std::function<std::optional<std::string>()> current_hotkey;
  // Listens for the screen locking while the user wants the session to end then.
  Host& host;
};

Json settings_snapshot(SettingsContext& context);

void register_settings_commands(Dispatcher& dispatcher, SettingsContext& context);

}  // namespace vantle
