// Serves the embedded pages under app://main/ from the GResource bundle.
// All windows load from this one origin, so they share local storage and
// broadcast channels.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace vantle {

inline constexpr const char* APP_SCHEME = "app";
inline constexpr const char* APP_ORIGIN = "app://main";

// The address of a page of the bundle, e.g. "index.html".
std::string app_page_uri(std::string_view page);

// `test_pages`: a directory whose files replace bundle files of the same
// path (tests only).
void register_app_scheme(WebKitWebContext* context, std::optional<std::string> test_pages);

}  // namespace vantle
