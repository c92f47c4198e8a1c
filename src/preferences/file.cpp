#include "preferences/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vantle {
namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

std::unexpected<std::string> os_failure(int error) { return std::unexpected(os_error_text(error)); }

// Closes the descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the error a deferred write may only show here.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Retries interrupted writes and continues after partial ones; a write that
// accepts nothing is an error rather than an endless loop.
int write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

bool names_directory(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Tries the directory itself first, so existing ancestors are never touched.
int make_directory_tree(const std::filesystem::path& directory) {
  if (::mkdir(directory.c_str(), 0700) == 0) return 0;
  int error = errno;
  const std::filesystem::path parent = directory.parent_path();
  if (error == ENOENT && !parent.empty() && parent != directory) {
    if (const int parent_error = make_directory_tree(parent); parent_error != 0) {
      return parent_error;
    }
    if (::mkdir(directory.c_str(), 0700) == 0) return 0;
    error = errno;
  }
  return names_directory(directory) ? 0 : error;
}

// Makes the rename itself durable; the new file is already in place, so a
// failure here does not undo the save.
void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int write_new_file(int fd, std::string_view contents) {
  // mkstemp's mode is subject to the umask; the file is the user's alone.
  if (::fchmod(fd, 0600) != 0) return errno;
  if (const int error = write_all(fd, contents); error != 0) return error;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

bool owned_by_user(const struct stat& status) { return status.st_uid == ::geteuid(); }

}  // namespace

std::filesystem::path content_path(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || !owned_by_user(status)) {
    return path;
  }
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  if (error) return path;
  if (::lstat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !owned_by_user(status)) {
    return path;
  }
  // Anyone could swap the file in a folder anyone may write.
  if (::stat(target.parent_path().c_str(), &status) != 0 || (status.st_mode & S_IWOTH) != 0) {
    return path;
  }
  return target;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (file.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;

  std::string contents;
  char buffer[4096];
  while (true) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (count == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(count));
    if (contents.size() > limit) {
      contents.resize(limit + 1);
      return contents;
    }
  }
}

std::expected<void, std::string> create_private_directories(
    const std::filesystem::path& directory) {
  if (directory.empty()) return {};
  if (const int error = make_directory_tree(directory); error != 0) return os_failure(error);
  return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view contents) {
  const std::filesystem::path directory =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // Appended rather than written `"." + name + ...`: at -O3, g++ 12 reports
  // an overlap that cannot happen in that insert.
  std::string temporary_name(".");
  temporary_name += path.filename().string();
  temporary_name += ".XXXXXX";
  std::string temporary = (directory / temporary_name).string();

  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return os_failure(errno);

  int error = write_new_file(file.get(), contents);
  if (const int close_error = file.close(); error == 0) error = close_error;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return os_failure(error);
  }
  sync_directory(directory);
  return {};
}

}  // namespace vantle
