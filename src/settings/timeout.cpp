/*
 * Decides how long a session lasts by trying the stored choice, then an environment variable, then
 * a default. Every candidate passes the same allowed list, as does a new choice before it is
 * saved, so no source can introduce another lifetime.
 */
#include "settings/timeout.h"

#include <charconv>
#include <cstdlib>

#include "core/text.h"

namespace vantle {

bool is_allowed_session_ttl_min(std::uint64_t minutes, bool debug) {
  // 4 hours, 8 hours, 1 day and 7 days.
  return minutes == 240 || minutes == 480 || minutes == 1440 || minutes == 10080 ||
         (debug && minutes == 2);
}

std::optional<std::uint64_t> parse_ttl_variable(std::string_view text) {
  // from_chars takes no leading '+', so one is removed: "+480" gives 480, but "++480" fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "480x"; a number too large for 64 bits sets the
  // error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t effective_session_ttl_min(std::optional<std::uint64_t> stored, bool debug) {
  constexpr std::uint64_t default_minutes = 1440;
  // A 2 stored during a debug run is passed over in a normal one.
  if (stored && is_allowed_session_ttl_min(*stored, debug)) return *stored;
  const char* variable = std::getenv("VANTLE_SESSION_TTL_MIN");
  if (variable == nullptr || !is_valid_utf8(variable)) return default_minutes;
  auto parsed = parse_ttl_variable(variable);
  if (parsed && is_allowed_session_ttl_min(*parsed, debug)) return *parsed;
  return default_minutes;
}

std::uint64_t session_ttl_min(PreferencesRecord& preferences, const AppFlagsState& flags) {
  return effective_session_ttl_min(read_session_ttl_min(preferences), flags.debug);
}

std::expected<void, std::string> set_session_timeout(PreferencesRecord& preferences,
                                                     const AppFlagsState& flags,
                                                     std::uint64_t minutes) {
  if (!is_allowed_session_ttl_min(minutes, flags.debug)) {
    return std::unexpected("Unsupported timeout value");
  }
  return set_session_ttl_min(preferences, minutes);
}

}  // namespace vantle
