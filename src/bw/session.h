// The bw session token with its expiry, the account snapshot last reported
// by `bw status`, and the operations on them. The token never leaves memory
// except as BW_SESSION of a bw child, and is wiped when replaced or removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/command_error.h"
#include "core/guarded.h"
#include "core/secret_string.h"

namespace vantle {

struct BwStatus {
  std::string status;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
};

struct SessionState {
  SecretString token;  // empty when none is held
  std::optional<MonoTime> expires_at;
  // Counts every change of session: a new one, a sign-out, an expiry, a
  // lock. A vault load remembers the generation it started under and is
  // dropped when another one has begun by the time it ends.
  std::uint64_t generation = 0;
  // What `bw status` would print now, when that is known without asking:
  // right after an unlock, of the account the last status named. Belongs to
  // this generation only.
  std::optional<BwStatus> known_status;
};

// The token (if any), the generation it belongs to and the status known for
// it, read in one hold.
struct SessionTicket {
  std::optional<SecretString> token;
  std::uint64_t generation = 0;
  std::optional<BwStatus> known_status;
};

struct AuthSnapshotState {
  bool signed_in = false;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
};

// The records the session code touches, and how it empties the vault cache
// (which the vault module owns) when a session generation begins: the cache
// then holds nothing, and takes loads of that generation only.
struct SessionRecords {
  Guarded<SessionState>& session;
  Guarded<AuthSnapshotState>& snapshot;
  const Clock& clock;
  std::function<void(std::uint64_t generation)> empty_vault_cache;
};

// The token if one is held and not expired. An expiry noticed here ends the
// session and, after the session lock is released, empties the vault cache.
std::optional<SecretString> current_token(SessionRecords& records);
// The same with the generation, for a load that must not outlive it.
SessionTicket current_session(SessionRecords& records);
// A new session: a new generation, and the cache of every earlier one gone.
void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec,
                   std::optional<BwStatus> known_status = std::nullopt);
// Ends the session: wipes the token, begins a new generation, then empties
// the vault cache. Every way a session ends comes here (or to
// end_session_if, which shares its first step).
void clear_session(SessionRecords& records);
// Ends the session only while it is still of `generation`, compared and
// ended in one hold of the session lock. Returns whether it ended it.
bool end_session_if(SessionRecords& records, std::uint64_t generation);
// bw reports the vault locked: the token stays, but what was loaded with it
// is gone, and loads still running are dropped.
void mark_vault_locked(SessionRecords& records);

void update_snapshot_from_status(Guarded<AuthSnapshotState>& snapshot, const BwStatus& status);
void set_snapshot(Guarded<AuthSnapshotState>& snapshot, bool signed_in,
                  std::optional<std::string> user_email, std::optional<std::string> server_url);
void mark_signed_in(Guarded<AuthSnapshotState>& snapshot);
void clear_snapshot(Guarded<AuthSnapshotState>& snapshot);
AuthSnapshotState read_snapshot(Guarded<AuthSnapshotState>& snapshot);

// Interprets the stdout of a successful `bw status`.
Result<BwStatus> parse_status_output(std::string_view standard_output);
Result<BwStatus> query_status(const SecretString* token);

}  // namespace vantle
