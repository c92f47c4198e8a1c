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
// `session_ttl_min` that is not a plain non-negative 64-bit integer (no
// fraction, exponent, sign or quotes), or anything but white space after
// the object. Unknown keys are ignored; missing and null keys are absent.
std::optional<UserPreferences> parse_preferences(std::string_view text);

// Pretty-printed with two-space indentation, all three keys always present
// in the order terms, session_ttl_min, hotkey, absent values as null, and no
// newline after the closing brace.
std::string format_preferences(const UserPreferences& preferences);

}  // namespace vantle
