// The typing keys of the overlay: the selected item's password (a card's
// number), or its username, Tab and password (a card's holder, Tab and
// number), typed into the window the user came from. The overlay hides
// first; the secrets go from the cache to the desktop and never to a page.
#pragma once

#include <functional>

#include "bw/session.h"
#include "command/dispatcher.h"
#include "core/guarded.h"
#include "host/host.h"
#include "preferences/store.h"
#include "vault/vault_state.h"

namespace vantle {

struct TypingContext {
  SessionRecords& session;
  Guarded<VaultState>& vault;
  PreferencesRecord& preferences;
  Host& host;
  // Hide the overlay as a copy does, and show it again as the hotkey does.
  // Main thread.
  std::function<void()> hide_overlay;
  std::function<void()> show_overlay;
};

// `type_password` and `type_login`, each with the `itemId` of a cached item.
// They answer once typing has ended: null when every character went in,
// otherwise the error whose message says what was not typed and why, with
// the overlay shown again for it.
void register_typing_commands(Dispatcher& dispatcher, TypingContext& context);

}  // namespace vantle
