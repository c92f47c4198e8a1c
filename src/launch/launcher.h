// What every start of build/vantle does first, with nothing but GLib and the
// session bus: read the command line, answer --version, --help and mistakes,
// and hand a request to the program already running in the session. Only a
// start that must become the program loads the desktop (GTK, WebKitGTK),
// whose libraries alone take longer to load than the whole hand-over.
#pragma once

#include <functional>

namespace vantle {

// `run_program` runs the desktop program with the same command line and
// returns its exit status. Returns the status to exit with.
int run_launcher(int argc, char** argv, const std::function<int(int, char**)>& run_program);

}  // namespace vantle
