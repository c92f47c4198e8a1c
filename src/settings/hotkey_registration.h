// Registration of the global hotkey with the host's shortcut service, and
// the fixed order of candidates tried when the preferred text cannot be had.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace vantle {

inline constexpr std::array<std::string_view, 2> BUILT_IN_HOTKEYS{"Alt+Shift+P",
                                                                  "CommandOrControl+Shift+P"};

// True when the service took the text; presses then reach the application's
// hotkey callback. Why a text was refused is never shown to the user.
bool register_hotkey(Host& host, std::string_view text);

// Releases the text; failures are ignored.
void unregister_hotkey(Host& host, std::string_view text);

// Tries the trimmed preferred text (when not blank), then the built-in
// candidates, skipping repeats (ASCII case ignored) and texts of the wrong
// shape. Returns the first text that registered, as written in that list.
std::optional<std::string> register_with_fallbacks(Host& host,
                                                   std::optional<std::string_view> preferred);

}  // namespace vantle
