#include "preferences/store.h"

#include "preferences/file.h"
#include "preferences/format.h"

namespace vantle {

UserPreferences read_preferences_file(const std::filesystem::path& path) {
  std::optional<std::string> text = read_regular_file(path);
  if (!text) return {};
  return parse_preferences(*text).value_or(UserPreferences{});
}

PreferencesState load_preferences(const EnvLookup& env) {
  std::filesystem::path path = preferences_path(env);
  UserPreferences preferences = read_preferences_file(path);
  return PreferencesState{std::move(path), std::move(preferences)};
}

SaveResult save_preferences(const PreferencesState& state) {
  if (state.path.has_parent_path()) {
    if (auto created = create_private_directories(state.path.parent_path()); !created) {
      return created;
    }
  }
  return replace_file(state.path, format_preferences(state.preferences));
}

std::optional<TermsAcceptancePreference> read_terms(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::terms);
}

std::optional<std::uint64_t> read_session_ttl_min(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::session_ttl_min);
}

std::optional<std::string> read_hotkey(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::hotkey);
}

std::optional<std::uint64_t> read_clipboard_clear_sec(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::clipboard_clear_sec);
}

std::optional<bool> read_lock_on_screen_lock(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::lock_on_screen_lock);
}

std::optional<bool> read_show_site_icons(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::show_site_icons);
}

SaveResult save_terms_acceptance(PreferencesRecord& record, std::string version,
                                 std::string accepted_at) {
  return update_preference(record, &UserPreferences::terms,
                           TermsAcceptancePreference{std::move(version), std::move(accepted_at)});
}

SaveResult clear_terms_acceptance(PreferencesRecord& record) {
  return update_preference(record, &UserPreferences::terms, std::nullopt);
}

SaveResult set_session_ttl_min(PreferencesRecord& record, std::uint64_t minutes) {
  return update_preference(record, &UserPreferences::session_ttl_min, minutes);
}

SaveResult set_hotkey(PreferencesRecord& record, std::string hotkey) {
  return update_preference(record, &UserPreferences::hotkey, std::move(hotkey));
}

SaveResult set_clipboard_clear_sec(PreferencesRecord& record,
                                   std::optional<std::uint64_t> seconds) {
  return update_preference(record, &UserPreferences::clipboard_clear_sec, seconds);
}

SaveResult set_lock_on_screen_lock(PreferencesRecord& record, bool enabled) {
  return update_preference(record, &UserPreferences::lock_on_screen_lock, enabled);
}

SaveResult set_show_site_icons(PreferencesRecord& record, bool enabled) {
  return update_preference(record, &UserPreferences::show_site_icons, enabled);
}

}  // namespace vantle
