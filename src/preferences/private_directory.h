// The preferences directory must be this user's alone: under the fallback in
// $TMPDIR another user could have made it first and planted a file that
// accepts the terms or lengthens the session. A directory that belongs to
// someone else or that others may write to is refused, and so is a symbolic
// link made by someone else; the user's own link (a dotfile manager's) is
// judged by the directory it leads to.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vantle {

// Nothing when `directory` is, or is the effective user's link to, a
// directory owned by the effective user with no write permission for group
// or others; else the refusal text.
std::expected<void, std::string> check_private_directory(const std::filesystem::path& directory);

// The same for a directory below the user's own configuration or data
// folder, where nobody else can have made it: one the user owns that only
// its group may also write (made under umask 002, common where every user
// has a group of their own) is made 0700 first, and `tell` hears of it in
// one sentence. One that anyone may write, or another user's, is refused.
std::expected<void, std::string> claim_own_directory(
    const std::filesystem::path& directory, const std::function<void(std::string_view)>& tell);

}  // namespace vantle
