// Desktop notifications over org.freedesktop.Notifications, sent
// asynchronously from the main loop. Nothing waits for them and a failure
// (no server, a refusal) is dropped.
#pragma once

#include <string>

namespace vantle {

// Main thread only. The body is escaped when the server reads markup.
void send_notification(std::string title, std::string body);

}  // namespace vantle
