// What the command line of build/vantle may ask for. Both options exist for
// tests only: a normal start takes no arguments.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace vantle {

struct DesktopOptions {
  // WebDriver may drive the views (the inspector server stays allowed).
  bool automation = false;
  // Files in this directory are served in place of the embedded pages of the
  // same path, and page console messages go to standard output.
  std::optional<std::string> test_pages;
};

std::expected<DesktopOptions, std::string> parse_desktop_options(int argc, char** argv);

}  // namespace vantle
