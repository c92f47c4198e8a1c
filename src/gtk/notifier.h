// Desktop notifications over org.freedesktop.Notifications, sent
// asynchronously from the main loop. Nothing waits for them; `delivered`
// learns whether the server answered (no server, a refusal or no answer
// within the call limit: false).
#pragma once

#include <string>

#include "host/host.h"

namespace vantle {

// Main thread only. The body is escaped when the server reads markup.
void send_notification(std::string title, std::string body, Delivered delivered);

}  // namespace vantle
