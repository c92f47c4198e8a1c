// The typing keys of the overlay: the selected item's password (a card's
// number), or its username, Tab and password (a card's holder, Tab and
// number), typed into the window the user came from. The overlay hides
// first; the secrets go from the cache to the desktop and never to a page.
#pragma once

#include <cstdint>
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
  // Screen locks so far, whether or not they end the session: keys typed
  // after one would go to the lock screen. Main thread.
  std::uint64_t screen_locks = 0;
};

// `type_password` and `type_login`, each with the `itemId` of a cached item.
// They answer once typing has ended: null when every character went in,
// otherwise the error whose message says what was not typed and why, with
// the overlay shown again for it.
// Typing stops at its next key once the vault session that was live when
// the command was taken has ended (a lock, a sign-out, an expiry, a screen
// lock that ends it), or once the screen has locked.
void register_typing_commands(Dispatcher& dispatcher, TypingContext& context);

// The screen locked or the machine is going to sleep. Main thread.
void note_screen_locked(TypingContext& context);

}  // namespace vantle
