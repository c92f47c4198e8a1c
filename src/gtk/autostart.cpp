/*
 * Turns launch at login on and off by writing or removing one desktop entry in the user's config
 * folder, and reads the same file back to tell the state. Enabling finds the running binary's
 * path, builds the entry text from it and writes the file; the first step that fails passes its
 * text on and the later ones do not run. Disabling first looks for a system entry of the same
 * name, because that decides between writing a hiding entry and deleting the user's file.
 */
#include "gtk/autostart.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/paths.h"
#include "gtk/autostart_entry.h"

namespace vantle {
namespace {

std::string user_entry_path() { return autostart_entry_path(g_get_user_config_dir()).string(); }

bool system_entry_exists() {
  // GLib owns this null-terminated list, so it is walked but not freed.
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) {
    if (g_file_test(autostart_entry_path(*dir).c_str(), G_FILE_TEST_IS_REGULAR)) return true;
  }
  return false;
}

std::expected<std::string, std::string> running_program() {
  gchar* path = g_file_read_link(std::string(RUNNING_PROGRAM_LINK).c_str(), nullptr);
  if (path == nullptr) return std::unexpected(std::string("the program's path is unknown"));
  std::string result(path);
  g_free(path);
  // After a package upgrade replaced the binary, the kernel names the old
  // one "<path> (deleted)"; the entry must start the new one at the same path.
  constexpr std::string_view replaced = " (deleted)";
  // "/usr/bin/vantle (deleted)" loses its last 10 characters and becomes "/usr/bin/vantle".
  if (result.ends_with(replaced)) result.resize(result.size() - replaced.size());
  return result;
}

std::expected<void, std::string> write_entry(const std::string& text) {
  const std::string path = user_entry_path();
  gchar* dir = g_path_get_dirname(path.c_str());
  // Folders that already exist count as success and keep their mode; 0700 applies only to those
  // created here.
  const int made = g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  if (made != 0)
    return std::unexpected("Failed to create the autostart folder: " +
                           std::string(std::strerror(errno)));
  GError* error = nullptr;
  // Written beside the target and renamed over it.
  if (!g_file_set_contents_full(path.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    std::string message = "Failed to write the autostart entry: " + std::string(error->message);
    g_error_free(error);
    return std::unexpected(message);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> enable_autostart() {
  auto program = running_program();
  if (!program) return std::unexpected(program.error());
  auto text = autostart_entry_text(*program);
  if (!text) return std::unexpected(text.error());
  return write_entry(*text);
}

std::expected<void, std::string> disable_autostart() {
  if (system_entry_exists()) {
    // A same-named system entry is overridden only by a hidden user entry.
    return write_entry("[Desktop Entry]\nType=Application\nName=Vantle\nHidden=true\n");
  }
  const std::string path = user_entry_path();
  // ENOENT means there was no user entry, so launch at login was already off and the call
  // succeeds.
  if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("Failed to remove the autostart entry: " +
                           std::string(std::strerror(errno)));
  }
  return {};
}

bool is_autostart_enabled() {
  GKeyFile* file = g_key_file_new();
  // A file that is missing or cannot be parsed reads as off. An absent Hidden key reads as false,
  // so the entry written by enable_autostart, which has no such key, counts as on.
  bool enabled =
      g_key_file_load_from_file(file, user_entry_path().c_str(), G_KEY_FILE_NONE, nullptr) &&
      !g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN,
                              nullptr);
  g_key_file_free(file);
  return enabled;
}

}  // namespace vantle
