#include "bw/child_environment.h"

#include <algorithm>
#include <array>

#include "core/inherited_credentials.h"

namespace vantle {
namespace {

// Credentials reach a child only when its call adds them. BITWARDENCLI_DEBUG
// makes bw write log lines to stdout, which would corrupt its JSON output.
// NODE_OPTIONS could open a debugger port in bw (--inspect) or load code
// into it (--require) while it holds the decrypted vault.
constexpr std::array<std::string_view, 3> ALSO_WITHHELD = {"BITWARDENCLI_DEBUG", "BW_NOINTERACTION",
                                                           "NODE_OPTIONS"};

bool withheld(std::string_view name) {
  return std::ranges::find(CREDENTIAL_VARIABLES, name) != CREDENTIAL_VARIABLES.end() ||
         std::ranges::find(ALSO_WITHHELD, name) != ALSO_WITHHELD.end();
}

// With stdin closed, a bw prompt exits 0 with empty output, which would make a
// locked vault look empty; every child therefore runs without prompts.
constexpr EnvPair NO_INTERACTION = {"BW_NOINTERACTION", "true"};

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool added_by_call(std::string_view name, std::span<const EnvPair> added) {
  return std::ranges::any_of(added, [name](const EnvPair& pair) { return pair.name == name; });
}

SecretString entry(const EnvPair& pair) {
  SecretString text;
  text.reserve(pair.name.size() + 1 + pair.value.size());
  text.append(pair.name);
  text.append("=");
  text.append(pair.value);
  return text;
}

// What exec's search uses when PATH is unset.
constexpr std::string_view SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin";

SecretString path_entry(std::string_view front, std::string_view rest) {
  SecretString text;
  text.append("PATH=");
  text.append(front);
  // An empty rest would add a trailing ":", which searches the working directory.
  if (!rest.empty()) {
    text.append(":");
    text.append(rest);
  }
  return text;
}

}  // namespace

std::vector<EnvPair> session_env(const SecretString* token) {
  if (token == nullptr) return {};
  return {EnvPair{"BW_SESSION", token->view()}};
}

std::vector<SecretString> child_environment(const char* const* inherited,
                                            std::span<const EnvPair> added,
                                            std::string_view path_front) {
  std::vector<SecretString> result;
  bool path_set = path_front.empty();
  for (const char* const* it = inherited; it != nullptr && *it != nullptr; ++it) {
    const std::string_view name = variable_name(*it);
    if (withheld(name)) continue;
    if (added_by_call(name, added)) continue;
    if (!path_set && name == "PATH" && name.size() < std::string_view(*it).size()) {
      result.push_back(path_entry(path_front, std::string_view(*it).substr(name.size() + 1)));
      path_set = true;
      continue;
    }
    result.emplace_back(*it);
  }
  if (!path_set && !added_by_call("PATH", added)) {
    result.push_back(path_entry(path_front, SYSTEM_PATH));
  }
  if (!added_by_call(NO_INTERACTION.name, added)) result.push_back(entry(NO_INTERACTION));
  for (const EnvPair& pair : added) result.push_back(entry(pair));
  return result;
}

}  // namespace vantle
