// The text of "preferences.json": a strict reader and the one written form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "preferences/model.h"

namespace vantle {

// Preferences take a few hundred bytes; a larger file is refused unread, so
// a crafted one cannot keep start-up busy in the reader.
inline constexpr std::size_t MAX_PREFERENCES_BYTES = 16 * 1024;

// The preferences in `text`, or nullopt when the text is not a valid
// preferences file. Any fault invalidates the whole file: a key given twice,
// a wrong type, a `terms` without `version` or `accepted_at` as texts, a
// `session_ttl_min` or `clipboard_clear_sec` that is not a plain
// non-negative 64-bit integer (no fraction, exponent, sign or quotes), a
// `lock_on_screen_lock`, `show_site_icons` or `typing_enabled` that is not
// a boolean, a `bw_path` that is not a text, anything but white space after
// the object, or more than MAX_PREFERENCES_BYTES of text. Unknown keys are ignored;
// missing and null keys are absent, so a file written before the last five
// keys existed reads as before.
std::optional<UserPreferences> parse_preferences(std::string_view text);

// Pretty-printed with two-space indentation, all eight keys always present
// in the order terms, session_ttl_min, hotkey, clipboard_clear_sec,
// lock_on_screen_lock, show_site_icons, bw_path, typing_enabled, absent
// values as null, and no newline after the closing brace.
std::string format_preferences(const UserPreferences& preferences);

}  // namespace vantle
