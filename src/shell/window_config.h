// The three windows the application creates, and how each is built.
#pragma once

#include "host/host.h"
#include "host/window_labels.h"

namespace vantle {

// The configured windows, as created at start-up ("main") or on demand.
WindowConfig main_window_config();
WindowConfig settings_window_config();
WindowConfig terms_window_config();
// The shorter set used when the overlay must be created again at run time.
WindowConfig overlay_recreation_config();

}  // namespace vantle
