#include "preferences/private_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vantle {

std::expected<void, std::string> check_private_directory(const std::filesystem::path& directory) {
  struct stat status {};
  if (::lstat(directory.c_str(), &status) != 0) {
    return std::unexpected(std::system_category().message(errno));
  }
  const std::string refusal = "the folder " + directory.string() + " ";
  if (S_ISLNK(status.st_mode)) {
    if (status.st_uid != ::geteuid()) return std::unexpected(refusal + "is another user's link");
    if (::stat(directory.c_str(), &status) != 0) {
      return std::unexpected(std::system_category().message(errno));
    }
  }
  if (!S_ISDIR(status.st_mode)) return std::unexpected(refusal + "is not a directory");
  if (status.st_uid != ::geteuid()) return std::unexpected(refusal + "belongs to another user");
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(refusal + "may be changed by other users");
  }
  return {};
}

}  // namespace vantle
