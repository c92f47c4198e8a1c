#include "bw/session.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "bw/ensure_success.h"
#include "bw/run_bw.h"
#include "core/json.h"
#include "core/text.h"

namespace vantle {

namespace {

// The one step every session end takes, with the session lock held: the
// token is wiped and a new generation begins. Returns that generation.
std::uint64_t end_session(SessionState& session) {
  session.token.clear();
  session.expires_at.reset();
  session.known_status.reset();
  return ++session.generation;
}

}  // namespace

SessionTicket current_session(SessionRecords& records) {
  SessionTicket ticket;
  std::optional<std::uint64_t> ended;
  {
    auto session = records.session.lock();
    if (session->expires_at && records.clock.monotonic() >= *session->expires_at) {
      ended = end_session(*session);
    } else if (!session->token.empty()) {
      ticket.token = session->token.clone();
      ticket.known_status = session->known_status;
    }
    ticket.generation = session->generation;
  }
  if (ended) records.empty_vault_cache(*ended);
  return ticket;
}

std::optional<SecretString> current_token(SessionRecords& records) {
  return std::move(current_session(records).token);
}

void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec,
                   std::optional<BwStatus> known_status) {
  const MonoTime expires_at = records.clock.monotonic() + std::chrono::seconds(lifetime_sec);
  std::uint64_t generation = 0;
  {
    auto session = records.session.lock();
    session->token = std::move(token);  // the old token is wiped on replacement
    session->expires_at = expires_at;
    session->known_status = std::move(known_status);
    generation = ++session->generation;
  }
  records.empty_vault_cache(generation);
}

void clear_session(SessionRecords& records) {
  const std::uint64_t generation = end_session(*records.session.lock());
  records.empty_vault_cache(generation);
}

bool end_session_if(SessionRecords& records, std::uint64_t generation) {
  std::optional<std::uint64_t> ended;
  {
    auto session = records.session.lock();
    if (session->generation == generation) ended = end_session(*session);
  }
  if (ended) records.empty_vault_cache(*ended);
  return ended.has_value();
}

void mark_vault_locked(SessionRecords& records) {
  std::uint64_t generation = 0;
  {
    auto session = records.session.lock();
    session->known_status.reset();
    generation = ++session->generation;
  }
  records.empty_vault_cache(generation);
}

void update_snapshot_from_status(Guarded<AuthSnapshotState>& snapshot, const BwStatus& status) {
  const std::string lowered = ascii_lower(status.status);
  if (lowered == "loggedout" || lowered == "unauthenticated") {
    clear_snapshot(snapshot);
  } else {
    set_snapshot(snapshot, true, status.user_email, status.server_url);
  }
}

void set_snapshot(Guarded<AuthSnapshotState>& snapshot, bool signed_in,
                  std::optional<std::string> user_email, std::optional<std::string> server_url) {
  auto held = snapshot.lock();
  held->signed_in = signed_in;
  held->user_email = std::move(user_email);
  held->server_url = std::move(server_url);
}

void mark_signed_in(Guarded<AuthSnapshotState>& snapshot) { snapshot.lock()->signed_in = true; }

void clear_snapshot(Guarded<AuthSnapshotState>& snapshot) {
  set_snapshot(snapshot, false, std::nullopt, std::nullopt);
}

AuthSnapshotState read_snapshot(Guarded<AuthSnapshotState>& snapshot) { return *snapshot.lock(); }

Result<BwStatus> parse_status_output(std::string_view standard_output) {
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
  if (!value.is_object()) return status;
  const auto text_member = [&value](const char* key) -> std::optional<std::string> {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (auto s = text_member("status")) status.status = *s;
  status.user_email = text_member("userEmail");
  status.server_url = text_member("serverUrl");
  return status;
}

Result<BwStatus> query_status(const SecretString* token) {
  const std::array<std::string_view, 1> args{"status"};
  auto output = run_bw_checked(args, session_env(token));
  if (!output) return std::unexpected(output.error());
  return parse_status_output(output->standard_output.view());
}

}  // namespace vantle
