/*
 * Answers the settings window's request for its current state and stores a new session timeout.
 * Each command is bound in two steps: the outer function checks the arguments and the Job it
 * returns does the work. Both capture the context by reference, so the context must outlive the
 * dispatcher's use of them.
 */
#include "settings/settings_commands.h"

namespace vantle {
namespace {

template <class T>
Json optional_json(const std::optional<T>& value) {
  // An absent value becomes an explicit null, so the key is present in the snapshot either way.
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json settings_snapshot(SettingsContext& context) {
  const AuthSnapshotState account = read_snapshot(context.snapshot);
  const auto last_sync = context.last_sync_unix();
  const auto stored_ttl = read_session_ttl_min(context.preferences);
  const auto hotkey = context.current_hotkey();

  Json snapshot = Json::object();
  snapshot["signedIn"] = account.signed_in;
  snapshot["userEmail"] = optional_json(account.user_email);
  snapshot["serverUrl"] = optional_json(account.server_url);
  snapshot["lastSyncUnix"] = optional_json(last_sync);
  // Shows the timeout in effect, not the stored one: a stored value that is not allowed is passed
  // over here.
  snapshot["sessionTtlMin"] = effective_session_ttl_min(stored_ttl, context.flags.debug);
  snapshot["hotkey"] = optional_json(hotkey);
  return snapshot;
}

std::expected<void, std::string> set_session_timeout(SettingsContext& context,
                                                     std::uint64_t minutes) {
  if (!is_allowed_session_ttl_min(minutes, context.flags.debug)) {
    return std::unexpected("Unsupported timeout value");
  }
  return set_session_ttl_min(context.preferences, minutes);
}

void register_settings_commands(Dispatcher& dispatcher, SettingsContext& context) {
  using BindResult = std::expected<Job, std::string>;
  dispatcher.add(Command{"settings_get_snapshot", RunsOn::main,
                         [&context](ArgReader&, const CallContext&) -> BindResult {
                           return Job([&context]() -> Outcome { return settings_snapshot(context); });
                         }});
  dispatcher.add(Command{"settings_set_session_ttl_min", RunsOn::main,
                         [&context](ArgReader& args, const CallContext&) -> BindResult {
                           auto minutes = args.non_negative("minutes");
                           // A bad argument ends the call here, before a Job exists.
                           if (!minutes) return std::unexpected(minutes.error());
                           // The number is copied into the Job, which must not depend on the
                           // binding step's locals.
                           return Job([&context, minutes = *minutes]() -> Outcome {
                             return to_outcome(set_session_timeout(context, minutes));
                           });
                         }});
}

}  // namespace vantle
