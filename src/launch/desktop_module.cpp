#include "launch/desktop_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace vantle {
namespace {

// Code the program runs must be as much its user's (or root's) as the
// program itself: a module, or a folder on its way, that belongs to another
// user or that others may write could be anyone's.
bool is_trusted(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  const bool owned = status.st_uid == 0 || status.st_uid == geteuid();
  return owned && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool is_trusted_module(const std::filesystem::path& module) {
  return is_trusted(module) && is_trusted(module.parent_path());
}

}  // namespace

std::expected<DesktopEntry, std::string> load_desktop_module() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the program's own folder: " + error.message());
  const std::filesystem::path folder = program.parent_path();
  // Beside the program in a build, in PREFIX/lib/vantle when installed.
  std::filesystem::path module = folder / DESKTOP_MODULE_NAME;
  if (!std::filesystem::exists(module, error)) {
    module = (folder / DESKTOP_MODULE_FOLDER / DESKTOP_MODULE_NAME).lexically_normal();
  }
  if (!is_trusted_module(module)) {
    return std::unexpected("cannot load the desktop: " + module.string() +
                           " is missing, or another user's, or others may change it");
  }
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    return std::unexpected(std::string("cannot load the desktop: ") + dlerror());
  void* entry = dlsym(handle, DESKTOP_ENTRY_SYMBOL);
  if (entry == nullptr) {
    return std::unexpected("cannot load the desktop: " + module.string() + " has no entry point");
  }
  return reinterpret_cast<DesktopEntry>(entry);
}

}  // namespace vantle
