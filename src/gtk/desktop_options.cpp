/*
 * Reads the command line from left to right after the program name and stops with a text at the
 * first argument it does not know.
 */
#include "gtk/desktop_options.h"

#include <string_view>

namespace vantle {

std::expected<DesktopOptions, std::string> parse_desktop_options(int argc, char** argv) {
  DesktopOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--test-pages") {
      // The directory is the next argument, so the option fails when it comes last or is followed
      // by an empty one.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
        return std::unexpected("--test-pages needs a directory");
      }
      options.test_pages = argv[++i];
    } else {
      return std::unexpected("unknown argument " + std::string(arg));
    }
  }
  return options;
}

}  // namespace vantle
