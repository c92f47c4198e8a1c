// When a window's web process ends unexpectedly its page is loaded again,
// but a page that brings its process down at once would do so for ever: once
// MAX_RELOADS crashes fall within RELOAD_WINDOW, the window stops reloading
// and shows WEB_PROCESS_GAVE_UP instead.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace vantle {

inline constexpr const char* WEB_PROCESS_GAVE_UP =
    "This window stopped working several times in a row and is no longer reloaded. "
    "Quit Vantle from its tray menu and start it again.";

class CrashLimit {
 public:
  static constexpr std::size_t MAX_RELOADS = 3;
  static constexpr std::chrono::seconds RELOAD_WINDOW{60};

  // Records a crash at `now`; true when the page may be loaded again. Once
  // it has said no, it says no for good.
  bool note_crash(std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> recent_;
  bool gave_up_ = false;
};

}  // namespace vantle
