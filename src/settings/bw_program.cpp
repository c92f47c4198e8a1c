/*
 * Keeps the stored path of bw and the one handed to its runs in step. At start-up the stored path
 * passes through an absolute-path filter; a new one from the page is cleaned, checked, saved and
 * only then put to use.
 */
#include "settings/bw_program.h"

#include <filesystem>
#include <utility>

#include "bw/locate.h"

namespace vantle {

std::optional<std::string> bw_program_choice(PreferencesRecord& preferences) {
  auto stored = read_bw_path(preferences);
  // A stored "bw" or "./bw" counts as no choice, though it stays in the file.
  if (!stored || !std::filesystem::path(*stored).is_absolute()) return std::nullopt;
  return stored;
}

void apply_bw_program_choice(PreferencesRecord& preferences) {
  use_chosen_bw_program(bw_program_choice(preferences));
}

Result<Json> choose_bw_program(PreferencesRecord& preferences, const Json& path) {
  if (!path.is_null() && !path.is_string()) {
    return std::unexpected(
        command_error(ErrorKind::invalid_input, "Enter the full path of bw, or nothing."));
  }
  std::optional<std::string> chosen =
      path.is_null() ? std::nullopt : cleaned_bw_path(path.get<std::string>());
  if (chosen) {
    if (auto why = unusable_bw_program(*chosen)) {
      return std::unexpected(command_error(ErrorKind::invalid_input, std::move(*why)));
    }
  }
  // Saved before use: if the write fails, runs keep the program they had.
  if (auto saved = set_bw_path(preferences, chosen); !saved) {
    return std::unexpected(command_error(ErrorKind::failed, saved.error()));
  }
  use_chosen_bw_program(chosen);
  return optional_json(chosen);
}

}  // namespace vantle
