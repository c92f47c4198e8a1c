// What the command line of build/vantle may ask for: one request for the
// running program, or the start-up options that exist for tests only.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "host/launch_request.h"

namespace vantle {

struct DesktopOptions {
  // WebDriver may drive the views (the inspector server stays allowed).
  bool automation = false;
  // Files in this directory are served in place of the embedded pages of the
  // same path, and page console messages go to standard output.
  std::optional<std::string> test_pages;
};

// The options that ask the program for something, as given.
struct RequestOptions {
  bool toggle = false;
  bool show = false;
  bool settings = false;
  bool quit = false;
};

// None of them is a plain start (show); more than one is refused with the
// text to print.
std::expected<LaunchRequest, std::string> launch_request_of(const RequestOptions& options);

}  // namespace vantle
