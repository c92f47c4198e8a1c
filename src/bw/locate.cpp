/*
 * Works out which program to start as bw, and explains the result when there is none. locate_bw
 * asks the environment override first, then the choice from the settings, and only then lets
 * locate_bw_in search the install paths, PATH and the user's folders. The choice is the one piece
 * of shared state and sits behind a lock; the rest is read from the environment and the file
 * system at each call. bw_not_found_text follows the same order, so its message must change
 * together with the search. node_folder_for serves the start of the program once it is found.
 */
#include "bw/locate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/guarded.h"
#include "core/text.h"

namespace vantle {

namespace fs = std::filesystem;

namespace {

bool quoted(std::string_view text) {
  // A lone quote character would otherwise match itself as both the first and the last one.
  if (text.size() < 2) return false;
  const char first = text.front();
  return (first == '\'' || first == '"') && text.back() == first;
}

// The override as the user meant it: blanks and one pair of matching quotes
// around it removed. Its existence is left to the start of the child.
std::optional<std::string> cleaned_override(std::string_view raw) {
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::string_view value = trim(raw);
  // The second trim removes blanks inside the quotes: " /opt/bw " with its quotes becomes /opt/bw.
  // Only one pair goes, so nested quotes stay part of the path.
  if (quoted(value)) value = trim(value.substr(1, value.size() - 2));
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// Where the settings' choice lives between the settings command that makes
// it and the runs on the bw lane that read it.
Guarded<std::optional<std::string>>& chosen_program() {
  // A static local is built at the first call, and the language makes that construction happen
  // once even when threads race for it.
  static Guarded<std::optional<std::string>> chosen("bw program choice lock poisoned");
  return chosen;
}

bool exists(std::string_view path) {
  // The copy supplies the terminating null that stat needs and a string_view does not promise.
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0;
}

// What exec would start: a regular file (links followed) we may execute.
bool is_executable_file(const fs::path& path) {
  struct stat info {};
  // The regular-file test is needed beside access, because X_OK on a folder means it may be
  // entered, so a folder named bw would pass.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<fs::path> home_folder() {
  std::optional<std::string> home = environment("HOME");
  // An empty or relative HOME counts as no home, so that no search folder depends on the current
  // directory.
  if (!home || !home->starts_with('/')) return std::nullopt;
  return fs::path(*home);
}

// "~" and "~/..." as the shell expands them; other values unchanged.
fs::path expand_home(std::string_view value, const fs::path& home) {
  if (value == "~") return home;
  // Dropping both characters matters: joining home with "/x" would discard home, since an absolute
  // right side replaces the left.
  if (value.starts_with("~/")) return home / value.substr(2);
  return fs::path(value);
}

// The `prefix` npm installs global packages into, from the user's npm
// configuration file: the last `prefix = value` line counts, as in npm.
std::optional<fs::path> npm_prefix(const fs::path& home) {
  const fs::path config = home / NPM_CONFIG_FILE;
  std::error_code error;
  if (!fs::is_regular_file(config, error)) return std::nullopt;
  std::ifstream in(config);
  std::optional<fs::path> prefix;
  for (std::string line; std::getline(in, line);) {
    const std::string_view text = trim(line);
    const std::size_t equals = text.find('=');
    // The whole key must match, so a commented line such as "; prefix=/x" is skipped. The split is
    // at the first equals sign, and later ones belong to the value.
    if (equals == std::string_view::npos || trim(text.substr(0, equals)) != "prefix") continue;
    std::string_view value = trim(text.substr(equals + 1));
    if (quoted(value)) value = value.substr(1, value.size() - 2);
    const fs::path expanded = expand_home(value, home);
    // A value that is empty or still relative after expansion is ignored and leaves an earlier
    // prefix standing.
    if (expanded.is_absolute()) prefix = expanded.lexically_normal();
  }
  return prefix;
}

// "v20.11.1" as {20, 11, 1}; a name that is not a version sorts last.
std::vector<unsigned long> version_numbers(std::string_view name) {
  if (name.starts_with('v')) name.remove_prefix(1);
  std::vector<unsigned long> numbers;
  // Each round takes one number and the dot after it. Anything else, such as the "-rc" in
  // "v20.1.0-rc" or a number too large for the type, discards the whole result rather than keeping
  // a part of it.
  while (!name.empty()) {
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc()) return {};
    numbers.push_back(number);
    name.remove_prefix(static_cast<std::size_t>(end - name.data()));
    if (name.starts_with('.'))
      name.remove_prefix(1);
    else if (!name.empty())
      return {};
  }
  return numbers;
}

// The bin folders of nvm's Node versions, newest first.
std::vector<fs::path> nvm_bin_folders(const fs::path& home) {
  std::vector<std::pair<std::vector<unsigned long>, fs::path>> versions;
  std::error_code error;
  // When the folder is missing, error is set at once and the loop body does not run. An error
  // while advancing ends the loop but keeps the folders gathered so far.
  for (fs::directory_iterator it(home / NVM_NODE_VERSIONS, error), end; !error && it != end;
       it.increment(error)) {
    versions.emplace_back(version_numbers(it->path().filename().string()), it->path() / "bin");
  }
  // Pairs compare by version first, number by number, so {20, 11, 1} comes before {9, 9, 0}, which
  // a comparison as text would reverse. An empty list is less than any other and lands at the end.
  std::ranges::sort(versions, std::ranges::greater{});
  std::vector<fs::path> folders;
  for (auto& version : versions) folders.push_back(std::move(version.second));
  return folders;
}

// "~/..." for a place below the home folder, as the user would write it.
std::string shown(const fs::path& place, const std::optional<fs::path>& home) {
  if (home) {
    const fs::path relative = place.lexically_relative(*home);
    // A first part of ".." means the place lies outside home: /opt/x seen from /home/u is
    // ../../opt/x and is shown as /opt/x, while /home/u/.volta/bin becomes ~/.volta/bin.
    if (!relative.empty() && *relative.begin() != "..") return "~/" + relative.string();
  }
  return place.string();
}

std::string joined_places(const std::vector<std::string>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size(); ++i) {
    // Three places read "a, b and c"; a single one stands alone.
    if (i > 0) text += i + 1 == places.size() ? " and " : ", ";
    text += places[i];
  }
  return text;
}

// A shebang line that runs the script through `env node`, with or without
// options for env or node.
bool runs_through_env_node(const fs::path& script) {
  std::ifstream in(script, std::ios::binary);
  std::string line;
  // Only the start of the file is read, as it may be a large binary. The second resize cuts the
  // buffer to what arrived, which is nothing if the file could not be opened, and the "#!" test
  // then fails.
  line.resize(256);
  in.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<std::size_t>(in.gcount()));
  if (!line.starts_with("#!")) return false;
  // In "#!/usr/bin/env node" the newline is at 19, so 17 characters after the "#!" are kept.
  // Without a newline the count stays huge and substr takes all that is left. The words below are
  // views into line, so it must not change after this.
  line = line.substr(2, line.find('\n') - 2);
  const std::vector<std::string_view> words = split_white_space(line);
  if (words.empty() || !(words[0] == "env" || words[0].ends_with("/env"))) return false;
  // The first word that is not an option is the command, so "env -S node --flag" gives node.
  const auto command = std::ranges::find_if(
      words.begin() + 1, words.end(), [](std::string_view word) { return !word.starts_with('-'); });
  return command != words.end() && *command == "node";
}

}  // namespace

std::string locate_bw_in(std::optional<std::string_view> override_value,
                         std::span<const std::string_view> candidates,
                         std::string_view path_variable, std::span<const fs::path> user_folders) {
  if (override_value) {
    // An override that is blank once cleaned does not end the search; it goes on as if none were
    // set.
    if (auto cleaned = cleaned_override(*override_value)) return *cleaned;
  }
  for (std::string_view candidate : candidates) {
    if (exists(candidate)) return std::string(candidate);
  }
  // Relative PATH folders are left to exec's own search of the bare name.
  while (!path_variable.empty()) {
    const std::size_t colon = path_variable.find(':');
    const fs::path folder(path_variable.substr(0, colon));
    // After the last folder there is no colon, and removing everything ends the loop. An empty
    // entry, as in "/a::/b", makes an empty path, which is not absolute and is passed over.
    path_variable.remove_prefix(colon == std::string_view::npos ? path_variable.size() : colon + 1);
    if (folder.is_absolute() && is_executable_file(folder / "bw")) return (folder / "bw").string();
  }
  for (const fs::path& folder : user_folders) {
    if (is_executable_file(folder / "bw")) return (folder / "bw").string();
  }
  return "bw";
}

std::vector<fs::path> bw_user_folders(const std::optional<fs::path>& home) {
  std::vector<fs::path> folders;
  if (home) {
    for (std::string_view folder : BW_HOME_FOLDERS) folders.push_back(*home / folder);
    if (auto prefix = npm_prefix(*home)) folders.push_back(*prefix / "bin");
    for (fs::path& folder : nvm_bin_folders(*home)) folders.push_back(std::move(folder));
    folders.push_back(*home / VOLTA_BIN_FOLDER);
  }
  folders.emplace_back(SNAP_BIN_FOLDER);
  return folders;
}

std::string locate_bw() {
  if (auto override_value = bw_path_override()) return *override_value;
  if (auto chosen = chosen_bw_program()) return *chosen;
  const std::optional<std::string> path = environment("PATH");
  // The override was already dealt with above, hence nullopt here. The temporary string from
  // value_or lives until the call has returned, and the result is a string of its own, so no view
  // dangles.
  return locate_bw_in(std::nullopt, BW_INSTALL_PATHS, path.value_or(""),
                      bw_user_folders(home_folder()));
}

void use_chosen_bw_program(std::optional<std::string> path) {
  *chosen_program().lock() = std::move(path);
}

std::optional<std::string> chosen_bw_program() {
  // The lambda returns by value, so the caller gets a copy and no reference to the guarded value
  // gets out.
  return chosen_program().with([](std::optional<std::string>& chosen) { return chosen; });
}

std::optional<std::string> bw_path_override() {
  const std::optional<std::string> raw = environment("VANTLE_BW_PATH");
  return raw ? cleaned_override(*raw) : std::nullopt;
}

std::optional<std::string> cleaned_bw_path(std::string_view typed) {
  return cleaned_override(typed);
}

std::optional<std::string> unusable_bw_program(const fs::path& path) {
  const std::string shown_path = path.string();
  if (!path.is_absolute()) return "Enter the full path of bw, beginning with /.";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Saved first, because building the message may itself change errno.
    const int error_number = errno;
    // ENOTDIR means that a parent in the path is a file and not a folder, so nothing can exist at
    // that place either.
    if (error_number == ENOENT || error_number == ENOTDIR)
      return "There is no file at " + shown_path + ".";
    return shown_path + " cannot be read: " + std::system_category().message(error_number) + ".";
  }
  // Tested before the general check for regular files, which would also turn a folder away but
  // with a less helpful message.
  if (S_ISDIR(info.st_mode))
    return shown_path + " is a folder. Enter the path of the bw program in it.";
  if (!S_ISREG(info.st_mode)) return shown_path + " is not a program file.";
  if (::access(path.c_str(), X_OK) != 0) return shown_path + " is not executable for you.";
  return std::nullopt;
}

std::string bw_not_found_text() {
  std::string text = "Bitwarden CLI (bw) not found in PATH";
  if (auto override_value = bw_path_override()) {
    return text + ": VANTLE_BW_PATH names " + *override_value +
           ", where there is no program. Set VANTLE_BW_PATH to the full path of bw, or unset it "
           "to let Vantle look for bw, and start Vantle again.";
  }
  if (auto chosen = chosen_bw_program()) {
    return text + ": the " + std::string(BW_PATH_FIELD) + " field in Settings names " + *chosen +
           ", where there is no program. Enter the full path of bw there, or empty the field to "
           "let Vantle look for bw.";
  }
  const std::optional<fs::path> home = home_folder();
  std::vector<std::string> places;
  for (std::string_view path : BW_INSTALL_PATHS)
    places.push_back(fs::path(path).parent_path().string());
  places.emplace_back("the folders of PATH");
  if (home) {
    // From here on the list mirrors bw_user_folders, so a folder added there has to be added here
    // too. The nvm folders are shown as one pattern instead of one entry for each version.
    for (std::string_view folder : BW_HOME_FOLDERS) places.push_back(shown(*home / folder, home));
    if (auto prefix = npm_prefix(*home)) places.push_back(shown(*prefix / "bin", home));
    places.push_back(shown(*home / NVM_NODE_VERSIONS / "*" / "bin", home));
    places.push_back(shown(*home / VOLTA_BIN_FOLDER, home));
  }
  places.emplace_back(SNAP_BIN_FOLDER);
  return text + ". Looked in " + joined_places(places) +
         ". Install bw in one of them, or enter the full path of bw in the " +
         std::string(BW_PATH_FIELD) +
         " field in Settings (or set VANTLE_BW_PATH to it and start Vantle again).";
}

std::optional<std::string> node_folder_for(const fs::path& program) {
  // The bare name "bw" has no parent path, so there is no folder to look beside and no file is
  // opened.
  if (!program.has_parent_path() || !runs_through_env_node(program)) return std::nullopt;
  std::vector<fs::path> folders = {program.parent_path()};
  // npm links <prefix>/bin/bw to <prefix>/lib/node_modules/...; Node sits
  // in <prefix>/bin when the prefix is a Node install (nvm's versions).
  std::error_code error;
  const std::string target = fs::canonical(program, error).string();
  if (const std::size_t modules = target.find("/lib/node_modules/");
      !error && modules != std::string::npos) {
    // A link that resolves to /opt/n/lib/node_modules/x/bw.js adds /opt/n/bin. The program's own
    // folder stays first in the list and wins if both hold a node.
    folders.push_back(fs::path(target.substr(0, modules)) / "bin");
  }
  for (const fs::path& folder : folders) {
    if (is_executable_file(folder / "node")) return folder.string();
  }
  return std::nullopt;
}

}  // namespace vantle
