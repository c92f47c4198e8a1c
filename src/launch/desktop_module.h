// The desktop program (GTK, WebKitGTK, the whole application) lives in a
// module of its own beside the launcher, loaded only by a start that becomes
// the program: vantle-desktop.so next to build/vantle, or in the private
// library folder of an installed prefix (bin/vantle → lib/vantle/).
#pragma once

#include <sys/resource.h>

#include <expected>
#include <string>

namespace vantle {

inline constexpr const char* DESKTOP_MODULE_NAME = "vantle-desktop.so";
// The folder of the installed module, from the program's own folder.
inline constexpr const char* DESKTOP_MODULE_FOLDER = "../lib/vantle";
// int vantle_desktop_main(int argc, char** argv, const rlimit* core): runs
// the program and ends the process. `core` is the core limit the user gave
// the program, before the launcher lowered it (the module keeps its own
// copy of what the launcher knows).
inline constexpr const char* DESKTOP_ENTRY_SYMBOL = "vantle_desktop_main";
using DesktopEntry = int (*)(int, char**, const rlimit*);

// Loads the module found first; fails with what went wrong.
std::expected<DesktopEntry, std::string> load_desktop_module();

}  // namespace vantle
