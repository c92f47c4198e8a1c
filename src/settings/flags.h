// The start-up flags read from the environment once, and the command that
// hands them to the pages. Fixed for the life of the process, so unguarded.
#pragma once

#include <optional>
#include <string_view>

#include "command/dispatcher.h"

namespace vantle {

struct AppFlagsState {
  bool debug = false;
  bool experimental = false;
};

// True only for "1", "true", "yes" or "on" after trimming and lower-casing;
// unset, non-UTF-8 or anything else is false.
bool read_flag(std::optional<std::string_view> value);

// Reads VANTLE_DEBUG and VANTLE_EXPERIMENTAL.
AppFlagsState read_app_flags();

Json flags_to_json(const AppFlagsState& flags);

void register_flag_commands(Dispatcher& dispatcher, const AppFlagsState& flags);

}  // namespace vantle
