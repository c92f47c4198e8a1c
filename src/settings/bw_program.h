// The settings field that points at bw, for a user whose bw is where the
// search does not look. The choice is kept in the preferences and handed to
// every bw run; VANTLE_BW_PATH, when set, still wins over it.
#pragma once

#include <optional>
#include <string>

#include "core/command_error.h"
#include "core/json.h"
#include "preferences/store.h"

namespace vantle {

// The stored choice when it is an absolute path, else nullopt: a value from
// a hand-edited file is not searched for along PATH.
std::optional<std::string> bw_program_choice(PreferencesRecord& preferences);

// Hands the stored choice to the bw runs; at start-up, before any run.
void apply_bw_program_choice(PreferencesRecord& preferences);

// `path` as the page sent it: a text, or null. Blanks and one pair of quotes
// around it are dropped; what is left must be an executable file this user
// may run (else "invalid_input" with why, and nothing changes), or empty,
// which forgets the choice. Answers the stored path or null; a failed save
// is "failed" with the operating system's text.
Result<Json> choose_bw_program(PreferencesRecord& preferences, const Json& path);

}  // namespace vantle
