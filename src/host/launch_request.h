// What one start of the program asks for. The first start of a user session
// runs the program; every later one hands its request to it and ends.
#pragma once

namespace vantle {

enum class LaunchRequest {
  // Show the overlay (a plain start, or `--show`).
  show,
  toggle,
  settings,
  quit,
};

}  // namespace vantle
