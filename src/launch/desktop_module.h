// The desktop program (GTK, WebKitGTK, the whole application) lives in a
// module of its own beside the launcher, loaded only by a start that becomes
// the program: vantle-desktop.so next to build/vantle, or in the private
// library folder of an installed prefix (bin/vantle → lib/vantle/).
#pragma once

#include <expected>
#include <string>

namespace vantle {

inline constexpr const char* DESKTOP_MODULE_NAME = "vantle-desktop.so";
// The folder of the installed module, from the program's own folder.
inline constexpr const char* DESKTOP_MODULE_FOLDER = "../lib/vantle";
// int vantle_desktop_main(int argc, char** argv): runs the program and
// ends the process.
inline constexpr const char* DESKTOP_ENTRY_SYMBOL = "vantle_desktop_main";
using DesktopEntry = int (*)(int, char**);

// Loads the module found first; fails with what went wrong.
std::expected<DesktopEntry, std::string> load_desktop_module();

}  // namespace vantle
