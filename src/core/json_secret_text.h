// Writing a JSON value that may hold secrets (an answer carrying a password)
// as text, without leaving copies of its strings behind.
#pragma once

#include "core/json.h"
#include "core/secret_string.h"

namespace vantle {

// The value as compact JSON (invalid UTF-8 replaced), written into a buffer
// that is wiped whenever it grows and when released; afterwards every string
// of `value` is wiped too.
SecretString dump_and_wipe(Json& value);

// Overwrites every string value inside `value` (member names are kept).
void wipe_strings(Json& value);

}  // namespace vantle
