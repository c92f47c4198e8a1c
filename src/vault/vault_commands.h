// The vault commands: loading the cache from bw, its last sync time, search,
// the field copies and the current TOTP codes.
#pragma once

#include "bw/session.h"
#include "command/dispatcher.h"
#include "core/guarded.h"
#include "host/host.h"
#include "vault/vault_state.h"

namespace vantle {

struct VaultContext {
  SessionRecords& session;
  Guarded<VaultState>& vault;
  const Clock& clock;
};

void register_vault_commands(Dispatcher& dispatcher, VaultContext& context);

enum class VaultLoad {
  synced,  // bw sync first, then the listing (vault_refresh)
  local,   // the listing of bw's local copy as the last sync left it
           // (vault_load_local): searchable sooner after an unlock
};

// Runs status (unless its answer is known), sync when asked and the item
// listing (the blocking part of a refresh) and, on success, replaces the
// scope it loaded, unless the session changed meanwhile. Returns the
// refresh result.
Result<Json> refresh_vault(VaultContext& context, VaultLoad load);

}  // namespace vantle
