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
#include "host/host.h"

namespace vantle {

struct SessionState {
  SecretString token;  // empty when none is held
  std::optional<MonoTime> expires_at;
  // The timer that ends the session at `expires_at`.
  std::optional<TimerId> expiry_timer;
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

// The records the session code touches, the host whose clock, timers,
// clipboard and pages a session's end involves, and how it empties the
// vault cache (which the vault module owns).
struct SessionRecords {
  Guarded<SessionState>& session;
  Guarded<AuthSnapshotState>& snapshot;
  Host& host;
  std::function<void()> empty_vault_cache;
};

// Whether the end of a session is announced to the pages ("bw-logged-out").
enum class SessionEndNotice { silent, announced };

// The token if one is held and not expired. An expiry noticed here ends the
// session as its timer would have.
std::optional<SecretString> current_token(SessionRecords& records);
// Holds the token and arms one timer that ends the session, announced, when
// its lifetime is over (suspended time counts).
void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec);
// The one way a session ends in memory, whatever ends it (sign-out, expiry,
// a refused check, quit): wipes the token and disarms its timer, empties the
// vault cache, clears the clipboard if it still holds a copied secret, then
// tells the pages when asked to. The account snapshot is the caller's.
void clear_session(SessionRecords& records, SessionEndNotice notice = SessionEndNotice::silent);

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
