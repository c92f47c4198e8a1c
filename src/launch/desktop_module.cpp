#include "launch/desktop_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace vantle {

std::expected<DesktopEntry, std::string> load_desktop_module() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the program's own folder: " + error.message());
  const std::filesystem::path folder = program.parent_path();
  const std::filesystem::path installed = folder / DESKTOP_MODULE_FOLDER / DESKTOP_MODULE_NAME;
  const std::filesystem::path module =
      std::filesystem::exists(installed) ? installed : folder / DESKTOP_MODULE_NAME;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected(std::string("cannot load the desktop: ") + dlerror());
  void* entry = dlsym(handle, DESKTOP_ENTRY_SYMBOL);
  if (entry == nullptr) {
    return std::unexpected("cannot load the desktop: " + module.string() + " has no entry point");
  }
  return reinterpret_cast<DesktopEntry>(entry);
}

}  // namespace vantle
