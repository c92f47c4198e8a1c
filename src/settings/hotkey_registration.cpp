/*
 * Builds an ordered list of hotkey texts, the user's first, and stops at the first one the host
 * accepts.
 */
#include "settings/hotkey_registration.h"

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "settings/hotkey_shape.h"

namespace vantle {

bool register_hotkey(Host& host, std::string_view text) { return host.register_shortcut(text); }

void unregister_hotkey(Host& host, std::string_view text) { host.unregister_shortcut(text); }

std::optional<std::string> register_with_fallbacks(Host& host,
                                                   std::optional<std::string_view> preferred) {
  // Holds views into the caller's text and the constants, so the winner is copied into a string on
  // return.
  std::vector<std::string_view> candidates;
  if (preferred) {
    std::string_view trimmed = trim(*preferred);
    if (!trimmed.empty()) candidates.push_back(trimmed);
  }
  for (std::string_view built_in : BUILT_IN_HOTKEYS) {
    // A saved "alt+shift+p" keeps "Alt+Shift+P" off the list, so the host is not asked twice for
    // one combination.
    bool repeated = std::ranges::any_of(candidates, [built_in](std::string_view earlier) {
      return equals_ignoring_ascii_case(earlier, built_in);
    });
    if (!repeated) candidates.push_back(built_in);
  }
  for (std::string_view candidate : candidates) {
    if (!check_hotkey_shape(candidate)) continue;
    if (register_hotkey(host, candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

}  // namespace vantle
