// The shape every hotkey must have: at least two modifier keys and at least
// one other key. Which key names exist is left to the shortcut service.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vantle {

inline constexpr const char* HOTKEY_SHAPE_FAILURE =
    "Hotkey must include at least two modifier keys and one non-modifier key.";

// Parts are the texts between "+" signs, trimmed, empty ones dropped.
std::expected<void, std::string> check_hotkey_shape(std::string_view text);

}  // namespace vantle
