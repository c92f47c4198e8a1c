/*
 * Loads the preferences into a state that callers keep under a lock, and writes the whole state
 * back on each change. Loading and saving both put the folder through the same rule before they
 * touch the file. The readers and setters at the end only name a field by member pointer;
 * read_preference and update_preference do the locking, and the latter also saves and rolls back.
 */
#include "preferences/store.h"

#include "preferences/file.h"
#include "preferences/format.h"
#include "preferences/private_directory.h"

namespace vantle {

namespace {

// Moves an unreadable file out of the way of the next save, so the user's
// choices in it are not lost; says what happened.
void set_aside_invalid(const std::filesystem::path& path,
                       const std::function<void(std::string_view)>& tell) {
  std::filesystem::path kept = path;
  // Appends to the file name rather than adding a path component, so the kept file stays in the
  // same folder and the rename never crosses file systems. A file already kept under that name is
  // replaced.
  kept += ".invalid";
  std::error_code error;
  // The error_code form does not throw, so a failed rename becomes a sentence for the user and
  // loading goes on with the defaults.
  std::filesystem::rename(path, kept, error);
  if (!tell) return;
  if (error) {
    tell("The preferences file " + path.string() + " is not valid and could not be kept aside (" +
         error.message() + "); the defaults are used.");
  } else {
    tell("The preferences file " + path.string() + " is not valid; it was kept as " +
         kept.string() + " and the defaults are used.");
  }
}

// The folder rule of the state's place: strict in the shared temporary
// directory, tightening a group-writable folder of the user's own below
// the user's folders.
std::expected<void, std::string> check_folder(const PreferencesState& state,
                                              const std::function<void(std::string_view)>& tell) {
  const std::filesystem::path folder = state.path.parent_path();
  // The flag was set at load and travels with the state, so a later save applies the same rule
  // without looking at the environment again.
  if (state.in_shared_folder) return check_private_directory(folder);
  return claim_own_directory(folder, tell);
}

}  // namespace

PreferencesState load_preferences(const EnvLookup& env,
                                  const std::function<void(std::string_view)>& tell) {
  // The empty middle member leaves every preference absent; each early or failed path below
  // returns that as the defaults.
  PreferencesState state{preferences_path(env), {}, preferences_in_shared_temporary(env)};
  const std::filesystem::path& path = state.path;
  // A folder that is not the user's alone is neither read nor written, and
  // nothing in it is moved. A folder not made yet is no news.
  if (auto owned = check_folder(state, tell); !owned) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and the user hears of it, while a folder that does not exist stays silent.
    if (tell && std::filesystem::symlink_status(path.parent_path(), ignored).type() !=
                    std::filesystem::file_type::not_found) {
      tell("The preferences are not read: " + owned.error() + "; the defaults are used.");
    }
    return state;
  }
  // When no text comes back, nothing is moved and the defaults stand. Only text that was read but
  // does not parse is set aside.
  if (auto text = read_regular_file(content_path(path), MAX_PREFERENCES_BYTES)) {
    if (auto parsed = parse_preferences(*text)) {
      state.preferences = std::move(*parsed);
    } else {
      // The link, when there is one, is set aside; its target stays as it is.
      set_aside_invalid(path, tell);
    }
  }
  return state;
}

SaveResult save_preferences(const PreferencesState& state) {
  // A bare file name has an empty parent path, which can be neither created nor examined, so both
  // folder steps are skipped.
  if (state.path.has_parent_path()) {
    if (auto created = create_private_directories(state.path.parent_path()); !created) {
      return created;
    }
    // Comes after creation because the check fails on a folder that does not exist. It is repeated
    // on every save since the folder may have changed after loading. With no listener, a
    // group-writable folder of the user's own is still made 0700, but silently.
    if (auto owned = check_folder(state, {}); !owned) return owned;
  }
  return replace_file(content_path(state.path), format_preferences(state.preferences));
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

// A stored "never" and a choice not yet made both read as nullopt here.
std::optional<std::uint64_t> read_clipboard_clear_sec(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::clipboard_clear_sec);
}

std::optional<bool> read_lock_on_screen_lock(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::lock_on_screen_lock);
}

std::optional<bool> read_show_site_icons(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::show_site_icons);
}

std::optional<std::string> read_bw_path(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::bw_path);
}

std::optional<bool> read_typing_enabled(PreferencesRecord& record) {
  return read_preference(record, &UserPreferences::typing_enabled);
}

// Version and time form one field, so they are replaced together, and a failed save brings both
// old values back.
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

// Stores the text only; neither the shape check nor the registration with the shortcut service
// happens here.
SaveResult set_hotkey(PreferencesRecord& record, std::string hotkey) {
  return update_preference(record, &UserPreferences::hotkey, std::move(hotkey));
}

SaveResult set_clipboard_clear_sec(PreferencesRecord& record,
                                   std::optional<std::uint64_t> seconds) {
  return update_preference(record, &UserPreferences::clipboard_clear_sec, seconds);
}

// False is stored as a choice of its own, distinct from the absent field.
SaveResult set_lock_on_screen_lock(PreferencesRecord& record, bool enabled) {
  return update_preference(record, &UserPreferences::lock_on_screen_lock, enabled);
}

SaveResult set_show_site_icons(PreferencesRecord& record, bool enabled) {
  return update_preference(record, &UserPreferences::show_site_icons, enabled);
}

SaveResult set_bw_path(PreferencesRecord& record, std::optional<std::string> path) {
  return update_preference(record, &UserPreferences::bw_path, std::move(path));
}

SaveResult set_typing_enabled(PreferencesRecord& record, bool enabled) {
  return update_preference(record, &UserPreferences::typing_enabled, enabled);
}

}  // namespace vantle
