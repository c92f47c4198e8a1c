#include "bw/bw_commands.h"

#include <exception>

#include "bw/server_address.h"
#include "core/json.h"
#include "core/text.h"

namespace vantle {
namespace {

std::uint64_t session_lifetime_sec(BwCommandContext& context) {
  return 60 * context.session_ttl_min();
}

Json expires_in(std::uint64_t lifetime_sec) {
  Json object = Json::object();
  object["expires_in_sec"] = lifetime_sec;
  return object;
}

Result<Json> bw_status(BwCommandContext& context) {
  auto token = current_token(context.records);
  auto status = context.records.client.status(token ? &*token : nullptr);
  if (!status) return std::unexpected(status.error());
  update_snapshot_from_status(context.records.snapshot, *status);
  if (ascii_lower(status->status) != "unlocked") mark_vault_locked(context.records);
  Json object = Json::object();
  object["status"] = status->status;
  object["user_email"] = optional_json(status->user_email);
  object["server_url"] = optional_json(status->server_url);
  return object;
}

Result<void> bw_login_apikey(BwCommandContext& context, std::string_view region,
                             const SecretString& client_id, const SecretString& client_secret,
                             const std::optional<std::string>& server_url) {
  auto server = login_server(region, server_url);
  if (!server) return std::unexpected(server.error());
  VaultClient& client = context.records.client;
  if (auto ok = client.configure_server(*server); !ok) return std::unexpected(ok.error());
  if (auto ok = client.login_with_api_key(client_id, client_secret); !ok) {
    return std::unexpected(ok.error());
  }
  set_snapshot(context.records.snapshot, true, std::nullopt, std::move(*server));
  return {};
}

// Not an argument of the page: the count of session ends when the call is
// taken, read on the calling thread as the arguments are.
struct SessionEndsWhenTaken {
  using type = std::uint64_t;
  SessionRecords* records;
  Decoded<std::uint64_t> read(ArgReader&) const { return session_ends(*records); }
};

Result<Json> bw_unlock(BwCommandContext& context, const SecretString& password,
                       std::uint64_t ends_when_taken) {
  auto token = context.records.client.unlock(password);
  if (!token) return std::unexpected(token.error());
  mark_signed_in(context.records.snapshot);
  const std::uint64_t lifetime = session_lifetime_sec(context);
  // Unlocking changes no account: the status is now "unlocked", of the
  // account the last status named, and a load need not ask bw again.
  const AuthSnapshotState account = read_snapshot(context.records.snapshot);
  std::optional<BwStatus> known;
  if (account.user_email) known = BwStatus{"unlocked", account.user_email, account.server_url};
  if (!store_session_unless_ended(context.records, std::move(*token), lifetime, ends_when_taken,
                                  std::move(known))) {
    return std::unexpected(no_session_error());
  }
  return expires_in(lifetime);
}

Result<Json> bw_login(BwCommandContext& context, const SecretString& email,
                      const SecretString& password, const std::optional<std::string>& method,
                      const std::optional<SecretString>& code, std::uint64_t ends_when_taken) {
  auto token =
      context.records.client.login_with_password(PasswordLogin{email, password, method, code});
  if (!token) return std::unexpected(token.error());
  const std::uint64_t lifetime = session_lifetime_sec(context);
  if (!store_session_unless_ended(context.records, std::move(*token), lifetime, ends_when_taken)) {
    return std::unexpected(no_session_error());
  }
  return expires_in(lifetime);
}

// The session ended when the call came (see the command); a session that a
// call before it on the bw lane stored since then ends here.
Result<void> bw_logout(BwCommandContext& context) {
  clear_session(context.records);
  if (auto ok = context.records.client.logout(); !ok) return std::unexpected(ok.error());
  clear_snapshot(context.records.snapshot);
  context.host.emit("bw-logged-out", nullptr);
  return {};
}

Result<void> bw_sync(BwCommandContext& context) {
  auto token = current_token(context.records);
  return context.records.client.sync(token ? &*token : nullptr);
}

// Claims the one revalidation slot: none while one runs or within a few
// seconds of the last.
bool start_revalidation(BwCommandContext& context) {
  const MonoTime now = context.host.clock().monotonic();
  auto gate = context.revalidation.lock();
  if (gate->running) return false;
  if (gate->last_finished && now - *gate->last_finished < REVALIDATION_QUIET_TIME) return false;
  gate->running = true;
  return true;
}

void finish_revalidation(BwCommandContext& context) {
  const MonoTime now = context.host.clock().monotonic();
  auto gate = context.revalidation.lock();
  gate->running = false;
  gate->last_finished = now;
}

void check_session(BwCommandContext& context) {
  auto ticket = current_session(context.records);
  if (!ticket.token) return;
  // A fault while checking counts as a failed check.
  Result<BwStatus> status =
      std::unexpected(command_error(ErrorKind::failed, "bw status check failed"));
  try {
    status = context.records.client.status(&*ticket.token);
  } catch (const std::exception&) {
  }
  const std::string lowered = status ? ascii_lower(status->status) : std::string();
  const bool locked = lowered == "locked";
  if (status && !locked && lowered != "loggedout" && lowered != "unauthenticated") {
    update_snapshot_from_status(context.records.snapshot, *status);
    return;
  }
  // A check that raced with a new unlock must not end the newer session.
  if (!end_session_if(context.records, ticket.generation)) return;
  // A locked vault still has its account signed in.
  if (locked) {
    update_snapshot_from_status(context.records.snapshot, *status);
  } else {
    clear_snapshot(context.records.snapshot);
  }
  context.host.emit("bw-logged-out", nullptr);
}

}  // namespace

void register_bw_commands(Dispatcher& dispatcher, BwCommandContext& context) {
  BwCommandContext& c = context;
  dispatcher.add(command("bw_status", RunsOn::bw_lane, [&c] { return bw_status(c); }));
  // Signing out ends the session at once, on the calling thread, while the
  // call is taken: the token is wiped and a load still running on the bw lane
  // is dropped. `bw logout` itself then waits its turn on the lane.
  dispatcher.add(Command{"bw_logout", RunsOn::bw_lane, [&c](ArgReader&) -> BindResult {
                           clear_session(c.records);
                           return Job([&c] { return to_outcome(bw_logout(c)); });
                         }});
  dispatcher.add(command("bw_sync", RunsOn::bw_lane, [&c] { return bw_sync(c); }));
  dispatcher.add(
      command("bw_login_apikey", RunsOn::bw_lane,
              args(arg::text("region"), arg::secret("clientId"), arg::secret("clientSecret"),
                   arg::optional_text("serverUrl")),
              [&c](const std::string& region, const SecretString& id, const SecretString& secret,
                   const std::optional<std::string>& server_url) {
                return bw_login_apikey(c, region, id, secret, server_url);
              }));
  // A session that ends after the call is taken (a screen lock, sleep, an
  // expiry or a sign-out while bw runs) wins over the token it brings.
  const SessionEndsWhenTaken ends{&c.records};
  dispatcher.add(command("bw_unlock", RunsOn::bw_lane, args(arg::secret("password"), ends),
                         [&c](const SecretString& password, std::uint64_t ends_when_taken) {
                           return bw_unlock(c, password, ends_when_taken);
                         }));
  dispatcher.add(
      command("bw_login", RunsOn::bw_lane,
              args(arg::secret("email"), arg::secret("password"), arg::optional_text("method"),
                   arg::optional_secret("code"), ends),
              [&c](const SecretString& email, const SecretString& password,
                   const std::optional<std::string>& method,
                   const std::optional<SecretString>& code, std::uint64_t ends_when_taken) {
                return bw_login(c, email, password, method, code, ends_when_taken);
              }));
}

void revalidate_session(BwCommandContext& context) {
  if (!start_revalidation(context)) return;
  BwCommandContext* ctx = &context;
  context.host.run_on_bw_lane([ctx] {
    check_session(*ctx);
    finish_revalidation(*ctx);
  });
}

}  // namespace vantle
