// The labels by which the application addresses its three windows.
#pragma once

#include <string_view>

namespace vantle {

inline constexpr std::string_view MAIN_WINDOW = "main";
inline constexpr std::string_view SETTINGS_WINDOW = "settings";
inline constexpr std::string_view TERMS_WINDOW = "terms";

}  // namespace vantle
