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

std::optional<SecretString> current_token(SessionRecords& records) {
  bool expired = false;
  std::optional<SecretString> token;
  {
    auto session = records.session.lock();
    if (session->expires_at && records.clock.monotonic() >= *session->expires_at) {
      session->token.clear();
      session->expires_at.reset();
      expired = true;
    } else if (!session->token.empty()) {
      token = session->token.clone();
    }
  }
  if (expired) records.empty_vault_cache();
  return token;
}

void store_session(SessionRecords& records, SecretString token, std::uint64_t lifetime_sec) {
  const MonoTime expires_at = records.clock.monotonic() + std::chrono::seconds(lifetime_sec);
  auto session = records.session.lock();
  session->token = std::move(token);  // the old token is wiped on replacement
  session->expires_at = expires_at;
}

void clear_session(SessionRecords& records) {
  {
    auto session = records.session.lock();
    session->token.clear();
    session->expires_at.reset();
  }
  records.empty_vault_cache();
}

bool is_allowed_session_ttl_min(std::uint64_t minutes, bool debug) {
  return minutes == 240 || minutes == 480 || minutes == 1440 || minutes == 10080 ||
         (debug && minutes == 2);
}

std::optional<std::uint64_t> parse_ttl_variable(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t effective_session_ttl_min(std::optional<std::uint64_t> stored, bool debug) {
  constexpr std::uint64_t default_minutes = 1440;
  if (stored && is_allowed_session_ttl_min(*stored, debug)) return *stored;
  const char* variable = std::getenv("VANTLE_SESSION_TTL_MIN");
  if (variable == nullptr || !is_valid_utf8(variable)) return default_minutes;
  auto parsed = parse_ttl_variable(variable);
  if (parsed && is_allowed_session_ttl_min(*parsed, debug)) return *parsed;
  return default_minutes;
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
    return std::unexpected(command_error("invalid_output", "bw status returned empty output"));
  }
  Json value;
  try {
    value = Json::parse(trimmed);
  } catch (const Json::exception& fault) {
    return std::unexpected(command_error(
        "invalid_output", std::string("bw status returned invalid JSON: ") + fault.what()));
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
  std::array<EnvPair, 1> env{EnvPair{"BW_SESSION", token ? token->view() : ""}};
  auto output = run_bw(args, std::span<const EnvPair>(env.data(), token ? 1 : 0));
  if (!output) return std::unexpected(output.error());
  if (auto ok = ensure_success(*output); !ok) return std::unexpected(ok.error());
  return parse_status_output(output->standard_output.view());
}

}  // namespace vantle
