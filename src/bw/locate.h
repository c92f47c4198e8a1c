// Finds the `bw` executable: an explicit VANTLE_BW_PATH, else the program the
// user chose in the settings, else the first of the usual install paths that
// exists, else the first `bw` along PATH, else the places one user's npm, nvm,
// Volta or snap put it (a program started from the desktop or at login does
// not see the PATH of the user's shell), else the bare name. Resolved afresh
// for every run, so a new install, override or choice needs no restart.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"

namespace vantle {

// The settings field that points at bw, as the settings page labels it.
inline constexpr std::string_view BW_PATH_FIELD = "\"Bitwarden CLI\"";

std::string locate_bw();

// The program chosen in the settings, an absolute path; nullopt to look for
// bw. Every run after the call uses it (unless VANTLE_BW_PATH is set): one
// choice for the whole process, as PATH is. Any thread.
void use_chosen_bw_program(std::optional<std::string> path);
std::optional<std::string> chosen_bw_program();

// VANTLE_BW_PATH as the user meant it (blanks and one pair of matching
// quotes around it removed), or nullopt when it is unset or empty.
std::optional<std::string> bw_path_override();

// A path typed into the settings, cleaned as VANTLE_BW_PATH is: nullopt
// when nothing is left.
std::optional<std::string> cleaned_bw_path(std::string_view typed);

// Why `path` cannot be the bw program a user points at, or nullopt when it
// can: it must be absolute and name a regular file (links followed) that
// this user may execute.
std::optional<std::string> unusable_bw_program(const std::filesystem::path& path);

// `override_value` is the raw VANTLE_BW_PATH (nullopt when unset); the first
// of `candidates` that stat() can see (links followed) wins, then the first
// executable `bw` in an absolute folder of `path_variable`, then in one of
// `user_folders`; else the bare name.
std::string locate_bw_in(std::optional<std::string_view> override_value,
                         std::span<const std::string_view> candidates,
                         std::string_view path_variable = {},
                         std::span<const std::filesystem::path> user_folders = {});

// The folders one user's installs put `bw` in, in the order they are
// checked: ~/.npm-global/bin, ~/.local/bin, the bin folder of the prefix in
// ~/.npmrc, the bin folders of nvm's Node versions (newest first),
// ~/.volta/bin, then /snap/bin. Without a home folder, /snap/bin alone.
std::vector<std::filesystem::path> bw_user_folders(
    const std::optional<std::filesystem::path>& home);

// The kind "missing" message: that bw was not found, where it was looked
// for (or which override or choice names a program that is not there), and
// how to point the program at it.
std::string bw_not_found_text();

// When `program` is a Node script started through `env node`, the folder of
// the Node installed beside it (its own bin folder, or the bin folder of the
// npm prefix it was installed into), which its child needs at the front of
// PATH; else nothing.
std::optional<std::string> node_folder_for(const std::filesystem::path& program);

}  // namespace vantle
