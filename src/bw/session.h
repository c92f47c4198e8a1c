// The bw session token with its expiry, the account snapshot last reported
// by `bw status`, and the operations on them. The token never leaves memory
// except as BW_SESSION of a bw child, and is wiped when replaced or removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bw/vault_client.h"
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
  // Counts every change of session: a new one, a sign-out, an expiry, a
  // lock. A vault load remembers the generation it started under and is
  // dropped when another one has begun by the time it ends.
  std::uint64_t generation = 0;
  // Counts the session ends alone (not new sessions, not a vault bw reports
  // locked): a call that asked for a new session before one of them must
  // not store the token it brings.
  std::uint64_t ends = 0;
  // `ends` when a page last read the vault (token_for_page): what the page
  // was given belongs to that session.
  std::uint64_t ends_at_page_read = 0;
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
  std::uint64_t ends = 0;
  std::optional<BwStatus> known_status;
};

struct AuthSnapshotState {
  bool signed_in = false;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
};

// The records the session code touches, the host whose clock, timers,
// clipboard and pages a session's end involves, how it empties the vault
// cache (which the vault module owns) when a session generation begins (the
// cache then holds nothing, and takes loads of that generation only), and
// the vault client every bw call goes through, told of each session's end.
struct SessionRecords {
  Guarded<SessionState>& session;
  Guarded<AuthSnapshotState>& snapshot;
  Host& host;
  std::function<void(std::uint64_t generation)> empty_vault_cache;
  VaultClient& client;
};

// Whether the end of a session is announced to the pages ("bw-logged-out").
enum class SessionEndNotice { silent, announced };

// What a call that needs a live session answers without one: kind
// "unauthenticated", which sends the pages to the unlock form.
CommandError no_session_error();

// The token if one is held and not expired. An expiry noticed here ends the
// session as its timer would have.
std::optional<SecretString> current_token(SessionRecords& records);
// The same with the generation, for a load that must not outlive it.
SessionTicket current_session(SessionRecords& records);
// current_token for a command that hands the page something of the vault (a
// search, a copy, codes): notes that the page holds it from this session.
std::optional<SecretString> token_for_page(SessionRecords& records);
// Whether what a page read of the vault may still go to the clipboard: a
// session is live and none has ended since the page last read (a copy
// fetched before a screen lock is not written after it).
bool page_copy_may_land(SessionRecords& records);
// Holds the token, begins a new generation (the cache of every earlier one
// is gone) and arms one timer that ends the session, announced, when its
// lifetime is over (suspended time counts). `known_status` is what `bw
// status` would print for it, when known (see SessionState).
void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec,
                   std::optional<BwStatus> known_status = std::nullopt);
// The count of session ends so far (SessionState::ends), for a call that
// will bring a new session to note as it is taken.
std::uint64_t session_ends(SessionRecords& records);
// Whether the session live when a call was taken with `ends_when_taken`
// sessions ended is live still: no end since, a token held and not past its
// expiry. Only reads the session record (an expiry it sees is left to the
// session's timer to end): cheap enough to ask before every key typed.
bool session_lasts(SessionRecords& records, std::uint64_t ends_when_taken);
// store_session for the token of a call taken when `ends_when_taken`
// sessions had ended. When one more has ended since (the screen locked, the
// machine slept, the session expired or the user signed out while bw ran),
// the token is wiped unstored, the vault client is told so that nothing it
// unlocked for the token stays open, and the result is false.
bool store_session_unless_ended(SessionRecords& records, SecretString token,
                                std::uint64_t lifetime_sec, std::uint64_t ends_when_taken,
                                std::optional<BwStatus> known_status = std::nullopt);
// The one way a session ends in memory, whatever ends it (sign-out, expiry,
// a refused check, quit): wipes the token and disarms its timer, begins a
// new generation, empties the vault cache, tells the vault client, clears
// the clipboard if it still holds a copied secret, then tells the pages when
// asked to. The account
// snapshot is the caller's.
void clear_session(SessionRecords& records, SessionEndNotice notice = SessionEndNotice::silent);
// The same, only while the session is still of `generation`, compared and
// ended in one hold of the session lock. Returns whether it ended it.
bool end_session_if(SessionRecords& records, std::uint64_t generation,
                    SessionEndNotice notice = SessionEndNotice::silent);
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

}  // namespace vantle
