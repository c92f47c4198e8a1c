/*
 * Decides at each show of the overlay whether the cached vault needs a sync, and lets one run at a
 * time. overlay_shown claims the gate and queues run on the bw lane; run checks again, syncs and
 * hands the result to finish, which frees the gate and tells the pages. The session generation
 * read at the start travels along, so a result that outlives its session is recognized and
 * dropped.
 */
#include "vault/background_sync.h"

#include <exception>
#include <string>

#include "core/json.h"
#include "vault/vault_cache.h"

namespace vantle {

bool vault_is_stale(std::optional<std::uint64_t> last_sync, WallTime now) {
  if (!last_sync) return true;
  const long long now_sec = unix_seconds(now);
  // Signed, so a last sync ahead of the clock gives a negative age instead of wrapping to a huge
  // one.
  const auto age = now_sec - static_cast<long long>(*last_sync);
  return age < 0 || std::chrono::seconds(age) >= FRESH_VAULT_AGE;
}

void BackgroundSync::overlay_shown() {
  const std::uint64_t generation = current_session(vault_.session).generation;
  if (!wants_sync(generation)) return;
  {
    const MonoTime now = vault_.clock.monotonic();
    auto gate = gate_.lock();
    if (gate->running) return;
    if (gate->last_failure && now - *gate->last_failure < BACKGROUND_SYNC_RETRY) return;
    // Set under the same lock as the test above, so two shows cannot both queue a sync.
    gate->running = true;
  }
  vault_.session.host.run_on_bw_lane([this, generation] { run(generation); });
}

bool BackgroundSync::wants_sync(std::uint64_t generation) {
  const SessionTicket ticket = current_session(vault_.session);
  if (!ticket.token || ticket.generation != generation) return false;
  // Until the pages' own first load of this session, there is nothing to
  // keep fresh; that load syncs.
  struct Loaded {
    bool loaded = false;
    std::optional<std::uint64_t> last_sync;
  };
  const Loaded vault = vault_.vault.with([generation](VaultState& state) {
    return Loaded{state.session_generation == generation && !state.scopes.empty(), state.last_sync};
  });
  return vault.loaded && vault_is_stale(vault.last_sync, vault_.clock.wall());
}

void BackgroundSync::run(std::uint64_t generation) {
  // A sync the pages asked for may have run just before this one.
  if (!wants_sync(generation)) {
    gate_.lock()->running = false;
    return;
  }
  Result<Json> outcome = std::unexpected(command_error(ErrorKind::failed, "Vault sync failed"));
  try {
    outcome = refresh_vault(vault_, VaultLoad::synced);
  } catch (const std::exception&) {
    // Counts as a failed sync; the cache is as it was.
  }
  finish(generation, outcome);
}

void BackgroundSync::finish(std::uint64_t generation, const Result<Json>& outcome) {
  const bool synced = outcome && !outcome->value("stale_data_used", false);
  std::optional<std::string> cause;
  if (!outcome) cause = outcome.error().message;
  if (outcome && !synced) cause = outcome->value("sync_warning", std::string("Vault sync failed"));

  const bool current = current_session(vault_.session).generation == generation;
  Json payload = Json::object();
  {
    auto gate = gate_.lock();
    // Cleared before the session check, or a sync that outlived its session would block all later
    // ones.
    gate->running = false;
    if (!current) return;
    if (synced) {
      gate->last_failure.reset();
      gate->failure_told.reset();
    } else {
      gate->last_failure = vault_.clock.monotonic();
    }
    // In session 3 the first failure stores 3 and sends its cause; the next one finds 3 and sends
    // a null warning, until a success resets it.
    const bool tell = cause && gate->failure_told != generation;
    if (tell) gate->failure_told = generation;
    payload["synced"] = synced;
    payload["warning"] = tell ? Json(*cause) : Json(nullptr);
  }
  payload["last_sync_unix"] = optional_json(read_last_sync(vault_.vault));
  vault_.session.host.emit("vault-synced", payload);
}

}  // namespace vantle
