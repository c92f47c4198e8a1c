#include "bw/bw_commands.h"

#include <array>
#include <vector>

#include "bw/ensure_success.h"
#include "bw/run_bw.h"
#include "bw/sync.h"
#include "core/text.h"

namespace vantle {
namespace {

Result<CliOutput> run_checked(std::span<const std::string_view> args,
                              std::span<const EnvPair> env = {}) {
  auto output = run_bw(args, env);
  if (!output) return output;
  if (auto ok = ensure_success(*output); !ok) return std::unexpected(ok.error());
  return output;
}

std::uint64_t session_lifetime_sec(BwCommandContext& context) {
  return 60 * effective_session_ttl_min(context.stored_session_ttl_min(), context.flags.debug);
}

Json expires_in(std::uint64_t lifetime_sec) {
  Json object = Json::object();
  object["expires_in_sec"] = lifetime_sec;
  return object;
}

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Result<Json> bw_status(BwCommandContext& context) {
  auto token = current_token(context.records);
  auto status = query_status(token ? &*token : nullptr);
  if (!status) return std::unexpected(status.error());
  update_snapshot_from_status(context.records.snapshot, *status);
  if (ascii_lower(status->status) != "unlocked") context.records.empty_vault_cache();
  Json object = Json::object();
  object["status"] = status->status;
  object["user_email"] = optional_text(status->user_email);
  object["server_url"] = optional_text(status->server_url);
  return object;
}

Result<void> bw_login_apikey(BwCommandContext& context, std::string_view region,
                             const SecretString& client_id, const SecretString& client_secret) {
  auto server = server_for_region(region);
  if (!server) {
    return std::unexpected(
        command_error("invalid_input", "Unsupported region. Choose USA or EU."));
  }
  const std::array<std::string_view, 3> config{"config", "server", *server};
  if (auto ok = run_checked(config); !ok) return std::unexpected(ok.error());
  const std::array<std::string_view, 2> login{"login", "--apikey"};
  const std::array<EnvPair, 2> credentials{EnvPair{"BW_CLIENTID", client_id.view()},
                                           EnvPair{"BW_CLIENTSECRET", client_secret.view()}};
  if (auto ok = run_checked(login, credentials); !ok) return std::unexpected(ok.error());
  set_snapshot(context.records.snapshot, true, std::nullopt, std::string(*server));
  return {};
}

// Runs each argument list in turn until one prints a session token.
Result<SecretString> first_token(std::span<const std::vector<std::string_view>> forms,
                                 std::span<const EnvPair> env, std::string_view empty_message) {
  for (const auto& args : forms) {
    auto output = run_checked(args, env);
    if (!output) return std::unexpected(output.error());
    if (auto token = extract_session_token(*output)) return std::move(*token);
  }
  return std::unexpected(command_error("invalid_output", std::string(empty_message)));
}

Result<Json> bw_unlock(BwCommandContext& context, const SecretString& password) {
  const std::vector<std::vector<std::string_view>> forms{
      {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"},
      {"unlock", "--raw", "--passwordenv", "BW_PASSWORD", "--nointeraction"}};
  const std::array<EnvPair, 1> env{EnvPair{"BW_PASSWORD", password.view()}};
  auto token = first_token(forms, env, "bw unlock returned empty token");
  if (!token) return std::unexpected(token.error());
  mark_signed_in(context.records.snapshot);
  const std::uint64_t lifetime = session_lifetime_sec(context);
  store_session(context.records, std::move(*token), lifetime);
  return expires_in(lifetime);
}

Result<Json> bw_login(BwCommandContext& context, const SecretString& email,
                      const SecretString& password, const std::optional<std::string>& method,
                      const std::optional<SecretString>& code) {
  std::vector<std::string_view> tail;
  if (method) tail.insert(tail.end(), {"--method", *method});
  if (code) tail.insert(tail.end(), {"--code", code->view()});
  std::vector<std::vector<std::string_view>> forms{
      {"login", email.view(), password.view(), "--raw"},
      {"--raw", "login", email.view(), password.view()}};
  for (auto& form : forms) form.insert(form.end(), tail.begin(), tail.end());
  auto token = first_token(forms, {}, "bw login returned empty token");
  if (!token) return std::unexpected(token.error());
  const std::uint64_t lifetime = session_lifetime_sec(context);
  store_session(context.records, std::move(*token), lifetime);
  return expires_in(lifetime);
}

Result<void> bw_logout(BwCommandContext& context) {
  clear_session(context.records);
  const std::array<std::string_view, 1> args{"logout"};
  if (auto ok = run_checked(args); !ok) return std::unexpected(ok.error());
  clear_snapshot(context.records.snapshot);
  context.host.emit("bw-logged-out", nullptr);
  return {};
}

Result<void> bw_sync(BwCommandContext& context) {
  auto token = current_token(context.records);
  return run_sync(token ? &*token : nullptr);
}

using BindResult = std::expected<Job, std::string>;

// A command without arguments whose handler fails with the error object.
template <class Handler>
Command no_argument_command(std::string name, Handler handler) {
  return Command{std::move(name), RunsOn::main,
                 [handler](ArgReader&, const CallContext&) -> BindResult {
                   return Job([handler]() -> Outcome { return to_outcome(handler()); });
                 }};
}

bool session_still_holds(SessionRecords& records, const SecretString& token) {
  auto session = records.session.lock();
  return session->token == token;
}

}  // namespace

void register_bw_commands(Dispatcher& dispatcher, BwCommandContext& context) {
  BwCommandContext* ctx = &context;
  dispatcher.add(no_argument_command("bw_status", [ctx] { return bw_status(*ctx); }));
  dispatcher.add(no_argument_command("bw_logout", [ctx] { return bw_logout(*ctx); }));
  dispatcher.add(no_argument_command("bw_sync", [ctx] { return bw_sync(*ctx); }));

  dispatcher.add(Command{
      "bw_login_apikey", RunsOn::main, [ctx](ArgReader& args, const CallContext&) -> BindResult {
        auto region = args.text("region");
        if (!region) return std::unexpected(region.error());
        auto client_id = args.secret("clientId");
        if (!client_id) return std::unexpected(client_id.error());
        auto client_secret = args.secret("clientSecret");
        if (!client_secret) return std::unexpected(client_secret.error());
        return Job([ctx, region = std::move(*region), id = std::move(*client_id),
                    secret = std::move(*client_secret)]() -> Outcome {
          return to_outcome(bw_login_apikey(*ctx, region, id, secret));
        });
      }});

  dispatcher.add(Command{
      "bw_unlock", RunsOn::main, [ctx](ArgReader& args, const CallContext&) -> BindResult {
        auto password = args.secret("password");
        if (!password) return std::unexpected(password.error());
        return Job([ctx, password = std::move(*password)]() -> Outcome {
          return to_outcome(bw_unlock(*ctx, password));
        });
      }});

  dispatcher.add(Command{
      "bw_login", RunsOn::main, [ctx](ArgReader& args, const CallContext&) -> BindResult {
        auto email = args.secret("email");
        if (!email) return std::unexpected(email.error());
        auto password = args.secret("password");
        if (!password) return std::unexpected(password.error());
        auto method = args.optional_text("method");
        if (!method) return std::unexpected(method.error());
        auto code = args.optional_text("code");
        if (!code) return std::unexpected(code.error());
        std::optional<SecretString> code_secret;
        if (*code) code_secret = SecretString::take(**code);
        return Job([ctx, email = std::move(*email), password = std::move(*password),
                    method = std::move(*method),
                    code = std::move(code_secret)]() -> Outcome {
          return to_outcome(bw_login(*ctx, email, password, method, code));
        });
      }});
}

void revalidate_session(BwCommandContext& context) {
  BwCommandContext* ctx = &context;
  context.host.run_task([ctx] {
    auto token = current_token(ctx->records);
    if (!token) return;
    auto status = query_status(&*token);
    bool accepted = false;
    if (status) {
      const std::string lowered = ascii_lower(status->status);
      accepted = lowered != "locked" && lowered != "loggedout" && lowered != "unauthenticated";
    }
    if (accepted) {
      update_snapshot_from_status(ctx->records.snapshot, *status);
      return;
    }
    // A check that raced with a new unlock must not end the newer session.
    if (!session_still_holds(ctx->records, *token)) return;
    clear_session(ctx->records);
    clear_snapshot(ctx->records.snapshot);
    ctx->host.emit("bw-logged-out", nullptr);
  });
}

}  // namespace vantle
