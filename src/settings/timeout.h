// The session timeout: which lifetimes may be chosen, the one a new session
// gets, and the user's choice of it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "preferences/store.h"
#include "settings/flags.h"

namespace vantle {

// The session lifetime in minutes: the stored choice when allowed, then
// VANTLE_SESSION_TTL_MIN when allowed, else 1440. Two minutes only in debug.
std::uint64_t effective_session_ttl_min(std::optional<std::uint64_t> stored, bool debug);
bool is_allowed_session_ttl_min(std::uint64_t minutes, bool debug);
// The variable's strict parse: digits with one optional leading '+'.
std::optional<std::uint64_t> parse_ttl_variable(std::string_view text);

// The lifetime a session started now gets, from the stored choice.
std::uint64_t session_ttl_min(PreferencesRecord& preferences, const AppFlagsState& flags);

// Stores an allowed choice; fails with "Unsupported timeout value" or the
// save's failure text.
std::expected<void, std::string> set_session_timeout(PreferencesRecord& preferences,
                                                     const AppFlagsState& flags,
                                                     std::uint64_t minutes);

}  // namespace vantle
