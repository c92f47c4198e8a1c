// The text of "preferences.json": a strict reader and the one written form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "preferences/model.h"

namespace vantle {

// The preferences in `text`, or nullopt when the text is not a valid
// preferences file. Any fault invalidates the whole file: a key given twice,
// a wrong type, a `terms` without `version` or `accepted_at` as texts, a
// `session_ttl_min` or `clipboard_clear_sec` that is not a plain
// non-negative 64-bit integer (no fraction, exponent, sign or quotes), a
// `lock_on_screen_lock` or `show_site_icons` that is not a boolean, or
// anything but white space after the object. Unknown keys are ignored;
// missing and null keys are absent, so a file written before the last three
// keys existed reads as before.
std::optional<UserPreferences> parse_preferences(std::string_view text);

// Pretty-printed with two-space indentation, all six keys always present in
// the order terms, session_ttl_min, hotkey, clipboard_clear_sec,
// lock_on_screen_lock, show_site_icons, absent values as null, and no
// newline after the closing brace.
std::string format_preferences(const UserPreferences& preferences);

}  // namespace vantle
