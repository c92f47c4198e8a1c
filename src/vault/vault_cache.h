// Building, replacing and clearing the cache. Callers hold the VaultState
// lock (Guarded<VaultState>, VAULT_LOCK_POISONED) around the functions that
// take a VaultState; clear_vault_cache takes the lock itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/guarded.h"
#include "vault/cache_scope.h"
#include "vault/listed_item.h"
#include "vault/vault_state.h"

namespace vantle {

// The cache entries of one load, needing no lock. Items whose id is blank
// once trimmed are dropped; the same id twice gives two CachedItem records
// under one key, and the later item's secrets.
ScopeCache build_scope_cache(const CacheScope& scope, std::vector<ListedItem> items);

// Stores `cache` as the scope's entries (other scopes stay), sets last_sync
// to `synced_at` when the load followed a successful sync (a load of stale
// data keeps the time of the last one), and rebuilds the union view.
// Returns the number of items of `cache`.
std::size_t replace_scope(VaultState& state, const CacheScope& scope, ScopeCache cache,
                          std::optional<std::uint64_t> synced_at);

// The two steps above in one, for a caller that already holds the lock.
std::size_t replace_scope(VaultState& state, const CacheScope& scope, std::vector<ListedItem> items,
                          std::optional<std::uint64_t> synced_at);

// Empties every scope and the view, wiping all secrets; last_sync absent.
// From then on the cache takes loads of session `generation` only (or of a
// later one it is told of).
void clear_vault_cache(Guarded<VaultState>& vault, std::uint64_t generation);

std::optional<std::uint64_t> read_last_sync(Guarded<VaultState>& vault);

// The last four decimal digits of a card number, ignoring other characters;
// absent with fewer than four.
std::optional<std::string> card_last4(std::string_view card_number);

}  // namespace vantle
