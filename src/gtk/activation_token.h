// Lets the next window shown take the focus on behalf of the user action
// that caused it, on desktops that guard against focus stealing: a launcher's
// startup id (X11) or an XDG activation token (Wayland), as a second start of
// the program or the portal's shortcut hands it over.
#pragma once

#include <string_view>

namespace vantle {

// Does nothing for an empty token.
void use_activation_token(std::string_view token);

}  // namespace vantle
