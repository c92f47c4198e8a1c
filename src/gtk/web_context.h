// The one web context all views share: website data under
// $XDG_DATA_HOME/app.vantle, the app:// scheme, and WebDriver automation
// when the program was started for it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "gtk/app_scheme.h"
#include "launch/desktop_options.h"

namespace vantle {

// `create_automation_view` builds a view (and its window) when a WebDriver
// session asks for a new browsing context; `site_icon_origin` is asked for
// the content policy of every page load.
WebKitWebContext* create_web_context(const DesktopOptions& options,
                                     std::function<WebKitWebView*()> create_automation_view,
                                     SiteIconOrigin site_icon_origin);

}  // namespace vantle
