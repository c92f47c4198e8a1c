// What a preferences file holds, as a test reads it back after a save: all
// absent when it cannot be read, is not a valid preferences file, or sits in
// a directory that is not private to the user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "preferences/file.h"
#include "preferences/format.h"
#include "preferences/model.h"
#include "preferences/private_directory.h"

namespace vantle::testing {

inline UserPreferences read_preferences_file(const std::filesystem::path& path) {
  if (!check_private_directory(path.parent_path())) return {};
  std::optional<std::string> text = read_regular_file(content_path(path), MAX_PREFERENCES_BYTES);
  if (!text) return {};
  return parse_preferences(*text).value_or(UserPreferences{});
}

}  // namespace vantle::testing
