/*
 * Keeps one bw session under a lock and gives each end of it the same effects. An end takes two
 * steps: end_session changes the record with the lock held, then finish_end deals with timer,
 * cache, client and host after its release. Expiry is found in current_session, which readers and
 * the timer both call, so whichever comes first ends the session. Calls that take time note
 * generation or ends beforehand and compare it later to learn whether they are still current. The
 * account snapshot has its own lock, and a session's end leaves it alone.
 */
#include "bw/session.h"

#include <utility>

#include "core/json.h"
#include "core/text.h"

namespace vantle {

namespace {

// What the end of a session leaves to do once the session lock is released.
struct EndedSession {
  std::uint64_t generation = 0;
  std::optional<TimerId> timer;
};

// The one step every session end takes, with the session lock held: the
// token is wiped, its timer taken and a new generation begins.
EndedSession end_session(SessionState& session) {
  session.token.clear();
  // Without an expiry time expired() is false, so of two threads that meet the same expiry only
  // the first ends the session and announces it.
  session.expires_at.reset();
  session.known_status.reset();
  ++session.ends;
  return {++session.generation, std::exchange(session.expiry_timer, std::nullopt)};
}

// The rest of a session's end, without the session lock.
void finish_end(SessionRecords& records, EndedSession ended, SessionEndNotice notice) {
  if (ended.timer) records.host.cancel_timer(*ended.timer);
  // The generation is the one noted under the lock; by now another thread may have begun a newer
  // one, so it is not read again here.
  records.empty_vault_cache(ended.generation);
  records.client.session_ended();
  records.host.clear_copied_text();
  // The pages are told last, when the cache has already been emptied.
  if (notice == SessionEndNotice::announced) records.host.emit("bw-logged-out", nullptr);
}

bool expired(const SessionState& session, const Clock& clock) {
  // The exact moment counts as expired: the timer is set for expires_at itself, and with a strict
  // comparison one that fires on the dot would end nothing.
  return session.expires_at && clock.monotonic() >= *session.expires_at;
}

}  // namespace

CommandError no_session_error() {
  return command_error(ErrorKind::unauthenticated, "Vault is locked or session expired");
}

SessionTicket current_session(SessionRecords& records) {
  SessionTicket ticket;
  std::optional<EndedSession> ended;
  {
    auto session = records.session.lock();
    if (expired(*session, records.host.clock())) {
      ended = end_session(*session);
    } else if (!session->token.empty()) {
      ticket.token = session->token.clone();
      ticket.known_status = session->known_status;
    }
    // Read after a possible end, so a ticket without a token carries the new generation: if the
    // session that just expired had 4, the ticket says 5.
    ticket.generation = session->generation;
    ticket.ends = session->ends;
  }
  if (ended) finish_end(records, *ended, SessionEndNotice::announced);
  return ticket;
}

std::optional<SecretString> current_token(SessionRecords& records) {
  return std::move(current_session(records).token);
}

std::uint64_t session_ends(SessionRecords& records) { return records.session.lock()->ends; }

bool session_lasts(SessionRecords& records, std::uint64_t ends_when_taken) {
  auto session = records.session.lock();
  // This compares ends and not generation, so a replaced token or a vault reported locked does not
  // make the session count as over.
  return session->ends == ends_when_taken && !session->token.empty() &&
         !expired(*session, records.host.clock());
}

std::optional<SecretString> token_for_page(SessionRecords& records) {
  auto token = current_token(records);
  if (token) {
    auto session = records.session.lock();
    session->ends_at_page_read = session->ends;
  }
  return token;
}

bool page_copy_may_land(SessionRecords& records) {
  // An expiry is noticed (and ends the session) here first.
  if (!current_session(records).token) return false;
  // Checked again in a second hold, since the session may have ended after the first was released.
  // If a new one was stored meanwhile, the comparison of ends still refuses the copy.
  auto session = records.session.lock();
  return !session->token.empty() && session->ends == session->ends_at_page_read;
}

// The count of ends is read only now, so an end before this call goes unnoticed. A caller that
// waited on bw for the token needs store_session_unless_ended with the count it noted before.
void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec,
                   std::optional<BwStatus> known_status) {
  (void)store_session_unless_ended(records, std::move(token), lifetime_sec, session_ends(records),
                                   std::move(known_status));
}

bool store_session_unless_ended(SessionRecords& records, SecretString token,
                                std::uint64_t lifetime_sec, std::uint64_t ends_when_taken,
                                std::optional<BwStatus> known_status) {
  // The timer below is started before it is known whether the token will be stored, and is
  // cancelled if it is not. Its callback keeps only the address of records, which must therefore
  // outlive the timer.
  const MonoTime expires_at = records.host.clock().monotonic() + std::chrono::seconds(lifetime_sec);
  // A session replaced or ended before the timer fires is not expired then,
  // so a stale timer finds nothing to end.
  const TimerId timer =
      records.host.start_timer(expires_at, [target = &records] { (void)current_session(*target); });
  std::optional<TimerId> replaced;
  std::uint64_t generation = 0;
  bool stored = false;
  {
    auto session = records.session.lock();
    // Compared in the same hold as the store: an end cannot slip between.
    if (session->ends == ends_when_taken) {
      session->token = std::move(token);  // the old token is wiped on replacement
      session->expires_at = expires_at;
      session->known_status = std::move(known_status);
      replaced = std::exchange(session->expiry_timer, timer);
      // Only generation moves, not ends: replacing a token is no end, so other calls noted under
      // the old session may still store theirs.
      generation = ++session->generation;
      stored = true;
    }
  }
  if (!stored) {
    // The move above did not run in this case, so token still holds the secret.
    token = SecretString();  // wiped at once
    records.host.cancel_timer(timer);
    records.client.session_ended();
    return false;
  }
  if (replaced) records.host.cancel_timer(*replaced);
  records.empty_vault_cache(generation);
  return true;
}

void clear_session(SessionRecords& records, SessionEndNotice notice) {
  // The temporary lock lasts until the end of this statement, so finish_end runs after its
  // release.
  const EndedSession ended = end_session(*records.session.lock());
  finish_end(records, ended, notice);
}

bool end_session_if(SessionRecords& records, std::uint64_t generation, SessionEndNotice notice) {
  std::optional<EndedSession> ended;
  {
    auto session = records.session.lock();
    // Replacing the token or marking the vault locked moves the generation too, so a caller with
    // an old number ends nothing: 4 against a session now at 5 returns false.
    if (session->generation == generation) ended = end_session(*session);
  }
  if (ended) finish_end(records, *ended, notice);
  return ended.has_value();
}

void mark_vault_locked(SessionRecords& records) {
  std::uint64_t generation = 0;
  {
    auto session = records.session.lock();
    // The known status described the vault before it was locked, so it goes. Expiry, timer and
    // ends stay, and session_lasts can still be true.
    session->known_status.reset();
    generation = ++session->generation;
  }
  records.empty_vault_cache(generation);
}

void update_snapshot_from_status(Guarded<AuthSnapshotState>& snapshot, const BwStatus& status) {
  const std::string lowered = ascii_lower(status.status);
  // Any other word, such as "locked", counts as signed in. An email or server missing from the
  // status then replaces the recorded one with nothing.
  if (lowered == "loggedout" || lowered == "unauthenticated") {
    clear_snapshot(snapshot);
  } else {
    set_snapshot(snapshot, true, status.user_email, status.server_url);
  }
}

void set_snapshot(Guarded<AuthSnapshotState>& snapshot, bool signed_in,
                  std::optional<std::string> user_email, std::optional<std::string> server_url) {
  // All three fields change in one hold, so a reader never sees the email of one account with the
  // server of another.
  auto held = snapshot.lock();
  held->signed_in = signed_in;
  held->user_email = std::move(user_email);
  held->server_url = std::move(server_url);
}

// The email and server already recorded are kept.
void mark_signed_in(Guarded<AuthSnapshotState>& snapshot) { snapshot.lock()->signed_in = true; }

void clear_snapshot(Guarded<AuthSnapshotState>& snapshot) {
  set_snapshot(snapshot, false, std::nullopt, std::nullopt);
}

// The copy is made while the temporary lock is held, so the caller's snapshot does not change
// afterwards.
AuthSnapshotState read_snapshot(Guarded<AuthSnapshotState>& snapshot) { return *snapshot.lock(); }

Result<BwStatus> parse_status_output(std::string_view standard_output) {
  // Invalid UTF-8 is replaced before parsing, because the parser would throw on it. The decoded
  // text needs a name of its own, as trimmed is a view into it.
  const std::string text = decode_utf8_lossy(standard_output);
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) {
    return std::unexpected(
        command_error(ErrorKind::invalid_output, "bw status returned empty output"));
  }
  Json value;
  try {
    value = Json::parse(trimmed);
  } catch (const Json::exception& fault) {
    return std::unexpected(
        command_error(ErrorKind::invalid_output,
                      std::string("bw status returned invalid JSON: ") + fault.what()));
  }
  BwStatus status{"unknown", std::nullopt, std::nullopt};
  // Valid JSON that is no object, such as [], is not an error: the status stays "unknown", with no
  // email or server.
  if (!value.is_object()) return status;
  const auto text_member = [&value](const char* key) -> std::optional<std::string> {
    auto it = value.find(key);
    // A null or a number is treated like a missing key, so get cannot throw a type error out here,
    // beyond the try block.
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (auto s = text_member("status")) status.status = *s;
  status.user_email = text_member("userEmail");
  status.server_url = text_member("serverUrl");
  return status;
}

}  // namespace vantle
