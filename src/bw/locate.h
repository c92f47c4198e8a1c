// Finds the `bw` executable: an explicit VANTLE_BW_PATH, else the first of the
// usual install paths that exists, else the first `bw` along PATH, else the
// places one user's npm, nvm, Volta or snap put it (a program started from the
// desktop or at login does not see the PATH of the user's shell), else the
// bare name. Resolved afresh for every run, so a new install or override needs
// no restart.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"

namespace vantle {

std::string locate_bw();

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
// for, and how to point the program at it.
std::string bw_not_found_text();

// When `program` is a Node script started through `env node`, the folder of
// the Node installed beside it (its own bin folder, or the bin folder of the
// npm prefix it was installed into), which its child needs at the front of
// PATH; else nothing.
std::optional<std::string> node_folder_for(const std::filesystem::path& program);

}  // namespace vantle
