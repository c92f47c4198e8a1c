#include "bw/locate.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/text.h"

namespace vantle {

namespace {

bool quoted(std::string_view text) {
  if (text.size() < 2) return false;
  const char first = text.front();
  return (first == '\'' || first == '"') && text.back() == first;
}

// The override as the user meant it: blanks and one pair of matching quotes
// around it removed. Its existence is left to the start of the child.
std::optional<std::string> cleaned_override(std::string_view raw) {
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::string_view value = trim(raw);
  if (quoted(value)) value = trim(value.substr(1, value.size() - 2));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

bool exists(std::string_view path) {
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0;
}

}  // namespace

std::string locate_bw_in(std::optional<std::string_view> override_value,
                         std::span<const std::string_view> candidates) {
  if (override_value) {
    if (auto cleaned = cleaned_override(*override_value)) return *cleaned;
  }
  for (std::string_view candidate : candidates) {
    if (exists(candidate)) return std::string(candidate);
  }
  return "bw";
}

std::string locate_bw() {
  const char* raw = std::getenv("VANTLE_BW_PATH");
  std::optional<std::string_view> override_value;
  if (raw != nullptr) override_value = raw;
  return locate_bw_in(override_value, BW_INSTALL_PATHS);
}

}  // namespace vantle
