// The preferences store: "preferences.json" loaded once at start-up into
// `PreferencesState`, read from memory afterwards, and written back under
// the record's lock on every change. A failed write leaves memory as it was.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/guarded.h"
#include "core/paths.h"
#include "preferences/model.h"

namespace vantle {

inline constexpr const char* PREFERENCES_LOCK_POISONED = "preferences lock poisoned";

struct PreferencesState {
  // Fixed at start-up.
  std::filesystem::path path;
  UserPreferences preferences;
  // In the temporary directory other users share rather than below the
  // user's own folders: its folder is held to the strict rule.
  bool in_shared_folder = false;
};

// The managed record: construct it as
// `PreferencesRecord record(PREFERENCES_LOCK_POISONED, load_preferences(env));`
using PreferencesRecord = Guarded<PreferencesState>;

// Nothing on success, or the operating system's failure text.
using SaveResult = std::expected<void, std::string>;

// Resolves the path and reads the file, through the user's own link (see
// content_path). Never fails: a missing, unreadable or invalid file, or one
// in a directory that is not private to the user (see private_directory.h;
// below the user's own folders a group-writable one is made private and
// `tell` hears of it), gives all preferences absent. An invalid file
// in the user's own directory is renamed to "preferences.json.invalid"
// beside it before anything can overwrite it, and `tell` gets one sentence
// saying so; nothing else is written.
PreferencesState load_preferences(const EnvLookup& env,
                                  const std::function<void(std::string_view)>& tell = {});

// Writes the whole record to its file (through the user's own link, whose
// target is replaced), creating missing directories; fails when the
// directory is not private to the user. Only
// called with the record's lock held, from `update_preference`.
SaveResult save_preferences(const PreferencesState& state);

// Sets one field and saves, all under the lock. When the save fails the
// field gets its previous value back and the failure text is returned.
template <class T>
SaveResult update_preference(PreferencesRecord& record, std::optional<T> UserPreferences::*field,
                             std::type_identity_t<std::optional<T>> value) {
  auto state = record.lock();
  std::optional<T> previous = std::exchange(state->preferences.*field, std::move(value));
  SaveResult saved = save_preferences(*state);
  if (!saved) state->preferences.*field = std::move(previous);
  return saved;
}

// Copies one field under the lock.
template <class T>
std::optional<T> read_preference(PreferencesRecord& record,
                                 std::optional<T> UserPreferences::*field) {
  return record.with([field](PreferencesState& state) { return state.preferences.*field; });
}

std::optional<TermsAcceptancePreference> read_terms(PreferencesRecord& record);
std::optional<std::uint64_t> read_session_ttl_min(PreferencesRecord& record);
std::optional<std::string> read_hotkey(PreferencesRecord& record);
std::optional<std::uint64_t> read_clipboard_clear_sec(PreferencesRecord& record);
std::optional<bool> read_lock_on_screen_lock(PreferencesRecord& record);
std::optional<bool> read_show_site_icons(PreferencesRecord& record);
std::optional<std::string> read_bw_path(PreferencesRecord& record);
std::optional<bool> read_typing_enabled(PreferencesRecord& record);

SaveResult save_terms_acceptance(PreferencesRecord& record, std::string version,
                                 std::string accepted_at);
SaveResult clear_terms_acceptance(PreferencesRecord& record);
SaveResult set_session_ttl_min(PreferencesRecord& record, std::uint64_t minutes);
SaveResult set_hotkey(PreferencesRecord& record, std::string hotkey);
// nullopt stores "never".
SaveResult set_clipboard_clear_sec(PreferencesRecord& record, std::optional<std::uint64_t> seconds);
SaveResult set_lock_on_screen_lock(PreferencesRecord& record, bool enabled);
SaveResult set_show_site_icons(PreferencesRecord& record, bool enabled);
// nullopt: let the program look for bw.
SaveResult set_bw_path(PreferencesRecord& record, std::optional<std::string> path);
SaveResult set_typing_enabled(PreferencesRecord& record, bool enabled);

}  // namespace vantle
