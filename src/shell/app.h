// The application: its state records, the command table and the reactions to
// desktop events, all running against a Host. Both the desktop build and the
// harness construct exactly this object.
#pragma once

#include <string_view>

#include "bw/bw_commands.h"
#include "bw/session.h"
#include "core/guarded.h"
#include "host/host.h"
#include "settings/flags.h"
#include "settings/preferences.h"
#include "shell/dispatcher.h"

namespace vantle {

class App {
 public:
  explicit App(Host& host);

  // The one-time setup step, run on the main thread before any call.
  void setup();

  // A call from the page in `window`; `reply` is called once, on the main thread.
  void invoke(std::string_view name, Json args, std::string_view window, Reply reply);

  // Starts the background check of the held session (each overlay show).
  void revalidate_session() { vantle::revalidate_session(bw_context_); }

 private:
  void register_commands();
  void empty_vault_cache();

  Host& host_;
  Dispatcher dispatcher_;

  // The state records. Flags and preferences are filled by the setup step,
  // which runs before any call is handled.
  AppFlagsState flags_;
  PreferencesRecord preferences_{PREFERENCES_LOCK_POISONED};
  Guarded<SessionState> session_{"session lock poisoned"};
  Guarded<AuthSnapshotState> snapshot_{"auth snapshot lock poisoned"};

  BwCommandContext bw_context_;
};

}  // namespace vantle
