/*
 * Turns two environment variables into booleans and offers them to the pages as one JSON object.
 */
#include "settings/flags.h"

#include <cstdlib>

#include "core/text.h"

namespace vantle {
namespace {

// Keeps unset apart from empty, though read_flag answers false for both. The view points into the
// environment's own storage, so use it before the environment changes.
std::optional<std::string_view> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

bool read_flag(std::optional<std::string_view> value) {
  if (!value || !is_valid_utf8(*value)) return false;
  // " Yes " becomes "yes" and counts as true; "2" or "enabled" does not.
  const std::string word = ascii_lower(trim(*value));
  return word == "1" || word == "true" || word == "yes" || word == "on";
}

AppFlagsState read_app_flags() {
  return AppFlagsState{read_flag(environment_value("VANTLE_DEBUG")),
                       read_flag(environment_value("VANTLE_EXPERIMENTAL"))};
}

Json flags_to_json(const AppFlagsState& flags) {
  Json object = Json::object();
  object["debug"] = flags.debug;
  object["experimental"] = flags.experimental;
  return object;
}

void register_flag_commands(Dispatcher& dispatcher, const AppFlagsState& flags) {
  // Holds a reference, so the flags must outlive the dispatcher's use of this command.
  dispatcher.add(command("app_get_flags", RunsOn::main, [&flags] { return flags_to_json(flags); }));
}

}  // namespace vantle
