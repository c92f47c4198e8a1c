// Where "preferences.json" lives: the XDG configuration directory, else the
// XDG data directory, else the temporary directory. Decided once at start-up
// from the environment, which is passed in so the choice can be tested.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantle {

// The application identifier; it names the preferences directory.
inline constexpr std::string_view APP_IDENTIFIER = "app.vantle";

inline constexpr std::string_view PREFERENCES_FILE_NAME = "preferences.json";

// The value of an environment variable, or nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment.
std::optional<std::string> process_environment(std::string_view name);

std::filesystem::path preferences_path(const EnvLookup& env,
                                       std::string_view app_identifier = APP_IDENTIFIER);

}  // namespace vantle
