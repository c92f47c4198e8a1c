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

// The two policies differ only in where site images may come from.
#define VANTLE_CSP_IMAGES "default-src 'self'; img-src 'self' https://icons.bitwarden.net"
#define VANTLE_CSP_REST                                                           \
  "; connect-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; " \
  "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"

// Sent with every page and file: the pages load only from their own origin,
// show site images from the icon service, and may not connect anywhere,
// embed frames or objects, change their base address or submit forms.
inline constexpr const char* APP_CONTENT_SECURITY_POLICY = VANTLE_CSP_IMAGES VANTLE_CSP_REST;

// The same for pages served with --test-pages (tests only): site images may
// also come from a stand-in icon service on the loopback address.
inline constexpr const char* TEST_PAGES_CONTENT_SECURITY_POLICY =
    VANTLE_CSP_IMAGES " http://127.0.0.1:*" VANTLE_CSP_REST;

#undef VANTLE_CSP_IMAGES
#undef VANTLE_CSP_REST

// The address of a page of the bundle, e.g. "index.html".
std::string app_page_uri(std::string_view page);

// `test_pages`: a directory whose files replace bundle files of the same
// path (tests only).
void register_app_scheme(WebKitWebContext* context, std::optional<std::string> test_pages);

}  // namespace vantle
