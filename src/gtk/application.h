// build/vantle as the one instance of the user's session: a GtkApplication
// with the id "app.vantle" on the session bus. The first start runs the
// program; a later start parses its command line, hands the request over
// D-Bus to the running program (with the launcher's startup id or
// activation token, so the window it shows may take the focus) and ends at
// once with status 0. `--version`, `--help` and option errors are answered
// without the bus.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "host/launch_request.h"
#include "launch/desktop_options.h"

namespace vantle {

struct LaunchHandlers {
  // The first start, with GTK initialised; a failure text ends the program
  // with status 1.
  std::function<std::expected<void, std::string>(DesktopOptions, LaunchRequest)> start;
  // The request of each later start.
  std::function<void(LaunchRequest)> forward;
};

// Returns when the program ends (or at once for a start that only forwarded
// its request or printed something): the status to exit with, unless the
// program asked for another one when it quit.
int run_application(int argc, char** argv, LaunchHandlers handlers);

}  // namespace vantle
