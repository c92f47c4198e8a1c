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

struct SessionState {
  SecretString token;  // empty when none is held
  std::optional<MonoTime> expires_at;
};

struct AuthSnapshotState {
  bool signed_in = false;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
};

struct BwStatus {
  std::string status;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
};

// The records the session code touches, and how it empties the vault cache
// (which the vault module owns).
struct SessionRecords {
  Guarded<SessionState>& session;
  Guarded<AuthSnapshotState>& snapshot;
  const Clock& clock;
  std::function<void()> empty_vault_cache;
};

// The token if one is held and not expired. An expiry noticed here wipes the
// token and, after the session lock is released, empties the vault cache.
std::optional<SecretString> current_token(SessionRecords& records);
void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec);
// Wipes the token, then empties the vault cache.
void clear_session(SessionRecords& records);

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
