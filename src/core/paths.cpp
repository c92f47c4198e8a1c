/*
 * Builds the program's file paths from environment values or from folders the caller passes in.
 * The functions only compute paths: they neither create folders nor check that anything exists.
 * The preferences path is the one with a chain of fallbacks, which runs through xdg_directory and
 * absolute_variable; the other path functions append fixed names to their argument.
 */
#include "core/paths.h"

#include <cstdlib>
#include <string>

namespace vantle {
namespace {

// Relative values are ignored everywhere: they would make the file's place
// depend on the working directory of whoever started the program.
std::optional<std::filesystem::path> absolute_variable(const EnvLookup& env,
                                                       std::string_view name) {
  std::optional<std::string> value = env(name);
  // An empty value fails this test too and so counts as unset.
  if (!value || !value->starts_with('/')) return std::nullopt;
  return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> xdg_directory(const EnvLookup& env, std::string_view variable,
                                                   std::string_view below_home) {
  if (auto directory = absolute_variable(env, variable)) return directory;
  if (auto home = absolute_variable(env, "HOME")) return *home / below_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
  // The view need not end in a null character, which getenv requires, hence the temporary string.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::filesystem::path preferences_path(const EnvLookup& env, std::string_view app_identifier) {
  std::filesystem::path directory;
  if (auto config = xdg_directory(env, "XDG_CONFIG_HOME", ".config")) {
    // An absolute HOME already satisfies the configuration lookup, so the data branch is reached
    // only through an absolute XDG_DATA_HOME.
    directory = *config / app_identifier;
  } else if (auto data = xdg_directory(env, "XDG_DATA_HOME", ".local/share")) {
    directory = *data / app_identifier;
  } else {
    std::filesystem::path temporary = absolute_variable(env, "TMPDIR").value_or("/tmp");
    directory = temporary / "vantle";
  }
  return directory / PREFERENCES_FILE_NAME;
}

bool preferences_in_shared_temporary(const EnvLookup& env) {
  // These must stay the same two lookups as in preferences_path, or the answer would no longer
  // match the path chosen there.
  return !xdg_directory(env, "XDG_CONFIG_HOME", ".config") &&
         !xdg_directory(env, "XDG_DATA_HOME", ".local/share");
}

std::filesystem::path web_data_directory(const std::filesystem::path& user_data_dir) {
  return user_data_dir / APP_IDENTIFIER;
}

std::filesystem::path web_cache_directory(const std::filesystem::path& user_cache_dir) {
  return user_cache_dir / APP_IDENTIFIER;
}

std::filesystem::path icon_export_directory(const std::filesystem::path& user_runtime_dir) {
  return user_runtime_dir / APP_IDENTIFIER / "icons";
}

std::filesystem::path typing_permission_path(const std::filesystem::path& user_state_dir) {
  return user_state_dir / APP_IDENTIFIER / "typing-permission";
}

std::filesystem::path autostart_entry_path(const std::filesystem::path& config_dir) {
  return config_dir / "autostart" / DESKTOP_ENTRY_NAME;
}

}  // namespace vantle
