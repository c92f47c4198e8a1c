/*
 * Judges a folder in two stages. A shared helper looks at the path itself, follows a link only
 * when the effective user owns it, and hands back the status of the directory reached. The two
 * public checks then weigh the write bits: one refuses group or other write, while the other
 * repairs group write with chmod and finishes by running the first.
 */
#include "preferences/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vantle {
namespace {

// Reads errno, so call it straight after the failed system call, before anything else can change
// errno.
std::unexpected<std::string> os_failure() {
  return std::unexpected(std::system_category().message(errno));
}

std::string refusal_start(const std::filesystem::path& directory) {
  return "the folder " + directory.string() + " ";
}

// The directory `directory` names, through the user's own link; refuses
// anything else that is not the user's.
std::expected<struct stat, std::string> owned_directory_status(
    const std::filesystem::path& directory) {
  struct stat status {};
  if (::lstat(directory.c_str(), &status) != 0) return os_failure();
  const std::string refusal = refusal_start(directory);
  // lstat described the link itself; stat then overwrites status, so the type and owner tests
  // below judge the target.
  if (S_ISLNK(status.st_mode)) {
    if (status.st_uid != ::geteuid()) return std::unexpected(refusal + "is another user's link");
    if (::stat(directory.c_str(), &status) != 0) return os_failure();
  }
  if (!S_ISDIR(status.st_mode)) return std::unexpected(refusal + "is not a directory");
  if (status.st_uid != ::geteuid()) return std::unexpected(refusal + "belongs to another user");
  return status;
}

std::unexpected<std::string> changeable_by_others(const std::filesystem::path& directory) {
  return std::unexpected(refusal_start(directory) + "may be changed by other users");
}

}  // namespace

std::expected<void, std::string> check_private_directory(const std::filesystem::path& directory) {
  auto status = owned_directory_status(directory);
  if (!status) return std::unexpected(std::move(status.error()));
  if ((status->st_mode & (S_IWGRP | S_IWOTH)) != 0) return changeable_by_others(directory);
  return {};
}

std::expected<void, std::string> claim_own_directory(
    const std::filesystem::path& directory, const std::function<void(std::string_view)>& tell) {
  auto status = owned_directory_status(directory);
  if (!status) return std::unexpected(std::move(status.error()));
  // Tested before the group bit, so 0777 is refused untouched while 0775 goes on to chmod.
  if ((status->st_mode & S_IWOTH) != 0) return changeable_by_others(directory);
  if ((status->st_mode & S_IWGRP) == 0) return {};
  // chmod follows the user's own link to the directory judged above.
  if (::chmod(directory.c_str(), 0700) != 0) return os_failure();
  if (tell) {
    tell("The preferences folder " + directory.string() +
         " could be changed by its group; it is now private to you (mode 0700).");
  }
  // Judged afresh, so success rests on the mode the system now reports.
  return check_private_directory(directory);
}

}  // namespace vantle
