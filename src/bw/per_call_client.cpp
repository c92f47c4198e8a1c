/*
 * Maps each vault operation to one bw command line, runs it through run_bw_checked and turns the
 * output into the result the caller needs. Passwords, API credentials and session tokens are
 * handed over as environment pairs, while commands and options are arguments. Operations that
 * yield a session token share first_token, which can start a second child with another argument
 * order. The class declares no fields, so nothing is carried from one call to the next here.
 */
#include "bw/per_call_client.h"

#include <array>
#include <vector>

#include "bw/bw_commands.h"
#include "bw/ensure_success.h"
#include "bw/session.h"
#include "bw/sync.h"
#include "core/text.h"

namespace vantle {
namespace {

// Runs each argument list in turn until one prints a session token.
Result<SecretString> first_token(std::span<const std::vector<std::string_view>> forms,
                                 std::span<const EnvPair> env, std::string_view empty_message) {
  for (const auto& args : forms) {
    auto output = run_bw_checked(args, env);
    // A failed run ends the search at once, so a wrong password is not tried a second time. Only a
    // run that succeeded without printing a token leads to the next form.
    if (!output) return std::unexpected(output.error());
    if (auto token = extract_session_token(*output)) return std::move(*token);
  }
  return std::unexpected(command_error(ErrorKind::invalid_output, std::string(empty_message)));
}

}  // namespace

Result<BwStatus> PerCallClient::status(const SecretString* token) {
  const std::array<std::string_view, 1> args{"status"};
  auto output = run_bw_checked(args, session_env(token));
  if (!output) return std::unexpected(output.error());
  return parse_status_output(output->standard_output.view());
}

Result<SecretString> PerCallClient::unlock(const SecretString& password) {
  // The forms differ only in where --raw stands. The option --passwordenv takes the name of the
  // variable, so the password itself is not among the arguments.
  const std::vector<std::vector<std::string_view>> forms{
      {"--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"},
      {"unlock", "--raw", "--passwordenv", "BW_PASSWORD", "--nointeraction"}};
  const std::array<EnvPair, 1> env{EnvPair{"BW_PASSWORD", password.view()}};
  return first_token(forms, env, "bw unlock returned empty token");
}

Result<void> PerCallClient::sync(const SecretString* token) { return run_sync(token); }

Result<SecretString> PerCallClient::list_items(const SecretString* token) {
  const std::array<std::string_view, 2> args{"list", "items"};
  auto listed = run_bw_checked(args, session_env(token));
  if (!listed) return std::unexpected(listed.error());
  // Moved out, so that handing over the decrypted vault does not call for a second copy of it.
  return std::move(listed->standard_output);
}

Result<void> PerCallClient::configure_server(std::string_view address) {
  const std::array<std::string_view, 3> args{"config", "server", address};
  if (auto ok = run_bw_checked(args); !ok) return std::unexpected(ok.error());
  return {};
}

// Success brings no session token with it; unlock is the call that yields one.
Result<void> PerCallClient::login_with_api_key(const SecretString& client_id,
                                               const SecretString& client_secret) {
  const std::array<std::string_view, 2> args{"login", "--apikey"};
  const std::array<EnvPair, 2> credentials{EnvPair{"BW_CLIENTID", client_id.view()},
                                           EnvPair{"BW_CLIENTSECRET", client_secret.view()}};
  if (auto ok = run_bw_checked(args, credentials); !ok) return std::unexpected(ok.error());
  return {};
}

Result<SecretString> PerCallClient::login_with_password(const PasswordLogin& login) {
  // The master password goes through the environment, out of sight of `ps`.
  // The CLI takes the e-mail and the two-step code only as arguments; the
  // code is single-use and expires within seconds. What the user typed is
  // never read as an option: the method and the code are joined to their
  // option with "=", and the e-mail stands after "--", the end of options.
  SecretString method_option;
  // Both option strings live outside the branches because tail, and later each form, holds views
  // into them until the last run is over. Each view is taken after the last append, which could
  // move the text.
  SecretString code_option;
  std::vector<std::string_view> tail;
  if (login.method) {
    method_option.append("--method=");
    method_option.append(*login.method);
    tail.push_back(method_option.view());
  }
  if (login.code) {
    code_option.append("--code=");
    code_option.append(login.code->view());
    tail.push_back(code_option.view());
  }
  tail.insert(tail.end(), {"--", login.email.view()});
  std::vector<std::vector<std::string_view>> forms{
      {"login", "--passwordenv", "BW_PASSWORD", "--raw"},
      {"--raw", "login", "--passwordenv", "BW_PASSWORD"}};
  // With a code and no method, the first form becomes: login --passwordenv BW_PASSWORD --raw
  // --code=123456 -- e-mail. The tail has to come last, since everything after "--" is read as a
  // plain argument.
  for (auto& form : forms) form.insert(form.end(), tail.begin(), tail.end());
  const std::array<EnvPair, 1> env{EnvPair{"BW_PASSWORD", login.password.view()}};
  return first_token(forms, env, "bw login returned empty token");
}

Result<void> PerCallClient::logout() {
  const std::array<std::string_view, 1> args{"logout"};
  if (auto ok = run_bw_checked(args); !ok) return std::unexpected(ok.error());
  return {};
}

Result<std::string> PerCallClient::version() {
  constexpr std::array<std::string_view, 1> args = {"--version"};
  auto output = run_bw_checked(args);
  if (!output) return std::unexpected(output.error());
  const std::string text = decode_utf8_lossy(output->standard_output.view());
  // The trimmed view points into the local text, so it is copied into a string before returning.
  return std::string(trim(text));
}

}  // namespace vantle
