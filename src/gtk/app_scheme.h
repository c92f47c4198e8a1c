// Serves the embedded pages under app://main/ from the GResource bundle.
// All windows load from this one origin, so they share local storage and
// broadcast channels.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace vantle {

inline constexpr const char* APP_SCHEME = "app";
inline constexpr const char* APP_ORIGIN = "app://main";

// Asked at every page load: the origin site icons may come from, if any.
using SiteIconOrigin = std::function<std::optional<std::string>()>;

// Sent with every page and file: the pages load only from their own origin,
// show site images only from the icon service of the account's server (none
// when it is not known to be a plain http or https origin), and may not
// connect anywhere, embed frames or objects, change their base address or
// submit forms. A page keeps the policy it was loaded with.
std::string content_security_policy(const std::optional<std::string>& site_icon_origin);

// The address of a page of the bundle, e.g. "index.html".
std::string app_page_uri(std::string_view page);

// `test_pages`: a directory whose files replace bundle files of the same
// path (tests only).
void register_app_scheme(WebKitWebContext* context, std::optional<std::string> test_pages,
                         SiteIconOrigin site_icon_origin);

}  // namespace vantle
