// Launch at login through the XDG autostart directory: enable writes
// $XDG_CONFIG_HOME/autostart/app.vantle.desktop for the running program,
// disable removes it, and the query reads it back.
#pragma once

#include <expected>
#include <string>

namespace vantle {

std::expected<void, std::string> enable_autostart();
std::expected<void, std::string> disable_autostart();
// Present and not marked Hidden=true.
bool is_autostart_enabled();

}  // namespace vantle
