// What the web views may not do beyond the page rules of app_scheme.h: no
// context menu but Cut, Copy and Paste in text fields (nothing that inspects,
// reloads, opens or saves), no downloads, and web processes in WebKit's
// bubblewrap sandbox wherever the system lets it run (web_sandbox.h).
#pragma once

#include <webkit2/webkit2.h>

namespace vantle {

// Before the context starts its first web process.
void lock_down_context(WebKitWebContext* context);

void lock_down_view(WebKitWebView* view);

}  // namespace vantle
