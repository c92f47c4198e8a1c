// The one web context all views share: website data under
// $XDG_DATA_HOME/app.vantle, the app:// scheme, and WebDriver automation
// when the program was started for it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "launch/desktop_options.h"

namespace vantle {

// `create_automation_view` builds a view (and its window) when a WebDriver
// session asks for a new browsing context.
WebKitWebContext* create_web_context(const DesktopOptions& options,
                                     std::function<WebKitWebView*()> create_automation_view);

}  // namespace vantle
