/*
 * Gathers everything the settings window displays into one JSON object and registers the commands
 * that change it. The snapshot is built afresh on each request from the records and callbacks in
 * the context, and the setters pass the page's value to the function that checks and stores it.
 * All the commands run on the main thread and share the one context by reference, so it must
 * outlive them.
 */
#include "settings/snapshot.h"

#include "bw/locate.h"
#include "settings/bw_program.h"
#include "settings/privacy.h"
#include "settings/site_icon_service.h"
#include "settings/timeout.h"

namespace vantle {
Json settings_snapshot(SettingsContext& context) {
  // One copy of the account state serves all the fields below, so the address and the icon base
  // derived from it belong together.
  const AuthSnapshotState account = read_snapshot(context.snapshot);
  const auto last_sync = context.last_sync_unix();
  const std::uint64_t ttl = session_ttl_min(context.preferences, context.flags);
  const auto hotkey = context.current_hotkey();

  Json snapshot = Json::object();
  snapshot["signedIn"] = account.signed_in;
  // Locked means an account without a live session; when signed out this is false and has_session
  // is not asked.
  snapshot["locked"] = account.signed_in && !context.has_session();
  snapshot["userEmail"] = optional_json(account.user_email);
  snapshot["serverUrl"] = optional_json(account.server_url);
  snapshot["lastSyncUnix"] = optional_json(last_sync);
  snapshot["sessionTtlMin"] = ttl;
  snapshot["hotkey"] = optional_json(hotkey);
  // Null stands for never, which also covers a stored time that is not among the choices.
  snapshot["clipboardClearSec"] = optional_json(clipboard_clear_sec(context.preferences));
  snapshot["lockOnScreenLock"] = locks_on_screen_lock(context.preferences);
  snapshot["showSiteIcons"] = shows_site_icons(context.preferences);
  snapshot["typingEnabled"] = types_logins(context.preferences);
  const auto icons = site_icon_service(account.server_url);
  snapshot["siteIconBase"] =
      optional_json(icons.transform([](const SiteIconService& service) { return service.base; }));
  snapshot["bwPath"] = optional_json(bw_program_choice(context.preferences));
  snapshot["bwPathOverride"] = optional_json(bw_path_override());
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
  dispatcher.add(command(
      "settings_set_clipboard_clear", RunsOn::main, args(arg::value("seconds")),
      [&c](const Json& seconds) { return choose_clipboard_clear(c.preferences, seconds); }));
  dispatcher.add(command("settings_set_lock_on_screen_lock", RunsOn::main,
                         args(arg::value("enabled")), [&c](const Json& enabled) -> Result<void> {
                           auto chosen = choose_lock_on_screen_lock(c.preferences, enabled);
                           // Runs only once the choice is stored, so a refused value or failed
                           // save leaves the listening as it was. Acceptance also proves that
                           // `enabled` is a boolean, which get<bool>() relies on.
                           if (chosen) c.host.watch_screen_lock(enabled.get<bool>());
                           return chosen;
                         }));
  dispatcher.add(
      command("settings_set_bw_path", RunsOn::main, args(arg::value("path")),
              [&c](const Json& path) { return choose_bw_program(c.preferences, path); }));
  dispatcher.add(command(
      "settings_set_show_site_icons", RunsOn::main, args(arg::value("enabled")),
      [&c](const Json& enabled) { return choose_show_site_icons(c.preferences, enabled); }));
  dispatcher.add(
      command("settings_set_typing", RunsOn::main, args(arg::value("enabled")),
              [&c](const Json& enabled) { return choose_typing(c.preferences, enabled); }));
}

}  // namespace vantle
