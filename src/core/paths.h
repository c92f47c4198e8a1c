// Every place in the file system the program reads or writes, in one file.
// Where a folder comes from the desktop library (the XDG user folders as
// GLib resolves them), it is passed in; the rest is decided here from the
// environment, which is passed in so the choice can be tested.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/identity.h"

namespace vantle {

// The value of an environment variable, or nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Reads the process environment.
std::optional<std::string> process_environment(std::string_view name);

inline constexpr std::string_view PREFERENCES_FILE_NAME = "preferences.json";

// Where "preferences.json" lives: the XDG configuration directory, else the
// XDG data directory, else the temporary directory. Decided once at start-up.
std::filesystem::path preferences_path(const EnvLookup& env,
                                       std::string_view app_identifier = APP_IDENTIFIER);

// Whether preferences_path falls back to the temporary directory, which
// other users share, because neither the configuration nor the data
// directory is known.
bool preferences_in_shared_temporary(const EnvLookup& env);

// The web engine's storage (local storage of the pages) and its cache, below
// the user's data and cache folders.
std::filesystem::path web_data_directory(const std::filesystem::path& user_data_dir);
std::filesystem::path web_cache_directory(const std::filesystem::path& user_cache_dir);

// The folder the product image is written to for services that take an icon
// by name and folder, below the user's runtime folder.
std::filesystem::path icon_export_directory(const std::filesystem::path& user_runtime_dir);

// Where the desktop's leave to type for the program is kept between uses
// (the RemoteDesktop portal's restore token), below the user's state folder.
std::filesystem::path typing_permission_path(const std::filesystem::path& user_state_dir);

// The XDG autostart entry below a configuration folder (the user's, or one
// of the system's).
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_dir);

// The running program, as the kernel names it.
inline constexpr std::string_view RUNNING_PROGRAM_LINK = "/proc/self/exe";

// The install paths checked for `bw`, in order, when no override is set.
inline constexpr std::array<std::string_view, 3> BW_INSTALL_PATHS = {
    "/usr/local/bin/bw", "/usr/bin/bw", "/opt/homebrew/bin/bw"};

// Where one user's installs put `bw` and Node, checked after PATH (see
// bw/locate.h): npm's user prefixes below the home folder, the prefix named
// in npm's configuration file, nvm's Node versions, Volta, and snap.
inline constexpr std::array<std::string_view, 2> BW_HOME_FOLDERS = {".npm-global/bin",
                                                                    ".local/bin"};
inline constexpr std::string_view NPM_CONFIG_FILE = ".npmrc";
inline constexpr std::string_view NVM_NODE_VERSIONS = ".nvm/versions/node";
inline constexpr std::string_view VOLTA_BIN_FOLDER = ".volta/bin";
inline constexpr std::string_view SNAP_BIN_FOLDER = "/snap/bin";

}  // namespace vantle
