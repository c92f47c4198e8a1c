// Keeps the cached vault fresh through a long session: when the overlay
// shows and the last successful sync is FRESH_VAULT_AGE old or more, the
// vault is synced and listed again on the bw lane, as the load after an
// unlock is, while the cached items stay searchable and copyable. The pages
// hear of the outcome through "vault-synced".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "core/guarded.h"
#include "vault/vault_commands.h"

namespace vantle {

inline constexpr std::chrono::minutes FRESH_VAULT_AGE{15};
// A show this soon after a failed background sync starts none, so a dead
// network is not asked again on every show.
inline constexpr std::chrono::minutes BACKGROUND_SYNC_RETRY{1};

// Whether a vault last synced at `last_sync` (Unix seconds, nullopt when no
// sync has succeeded) needs a sync at `now`. A last sync ahead of the clock
// (the clock was set back) says nothing about the vault's age: stale.
bool vault_is_stale(std::optional<std::uint64_t> last_sync, WallTime now);

class BackgroundSync {
 public:
  explicit BackgroundSync(VaultContext& vault) : vault_(vault) {}
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // On the main thread as the overlay shows. Starts a sync when a session
  // is held, its vault has been loaded, the last sync is stale, none is on
  // its way and none failed within BACKGROUND_SYNC_RETRY. The pages then
  // get "vault-synced" with `synced` (whether the cache now holds the
  // server's items) and `warning`: null, or why the sync failed, once per
  // session until a sync succeeds again. A sync that ends after its session
  // did is dropped without a word.
  void overlay_shown();

 private:
  struct Gate {
    bool running = false;
    std::optional<MonoTime> last_failure;
    // The session generation whose pages heard of a failed sync.
    std::optional<std::uint64_t> failure_told;
  };

  // Whether the session of `generation` still holds a loaded, stale vault.
  bool wants_sync(std::uint64_t generation);
  void run(std::uint64_t generation);
  void finish(std::uint64_t generation, const Result<Json>& outcome);

  VaultContext& vault_;
  Guarded<Gate> gate_{"background sync lock poisoned"};
};

}  // namespace vantle
