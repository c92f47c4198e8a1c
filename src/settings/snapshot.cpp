#include "settings/snapshot.h"

#include "settings/timeout.h"

namespace vantle {
namespace {

template <class T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json settings_snapshot(SettingsContext& context) {
  const AuthSnapshotState account = read_snapshot(context.snapshot);
  const auto last_sync = context.last_sync_unix();
  const std::uint64_t ttl = session_ttl_min(context.preferences, context.flags);
  const auto hotkey = context.current_hotkey();

  Json snapshot = Json::object();
  snapshot["signedIn"] = account.signed_in;
  snapshot["locked"] = account.signed_in && !context.has_session();
  snapshot["userEmail"] = optional_json(account.user_email);
  snapshot["serverUrl"] = optional_json(account.server_url);
  snapshot["lastSyncUnix"] = optional_json(last_sync);
  snapshot["sessionTtlMin"] = ttl;
  snapshot["hotkey"] = optional_json(hotkey);
  return snapshot;
}

void register_settings_commands(Dispatcher& dispatcher, SettingsContext& context) {
  SettingsContext& c = context;
  dispatcher.add(
      command("settings_get_snapshot", RunsOn::main, [&c] { return settings_snapshot(c); }));
  dispatcher.add(command("settings_set_session_ttl_min", RunsOn::main,
                         args(arg::non_negative("minutes")), [&c](std::uint64_t minutes) {
                           return set_session_timeout(c.preferences, c.flags, minutes);
                         }));
}

}  // namespace vantle
