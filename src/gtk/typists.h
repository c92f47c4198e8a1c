// Picks how this session types into other windows: XTest on an X11 session;
// on a Wayland session, where XTest would reach only XWayland's windows,
// the desktop portal's RemoteDesktop where the desktop offers it, else the
// virtual keyboard protocol where the compositor offers it (wlroots).
// Without one, every request answers `unsupported`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/typing.h"

namespace vantle {

class Typist {
 public:
  virtual ~Typist() = default;
  // Just before the overlay takes the focus.
  virtual void remember_target() = 0;
  // `done` is told once, on the main thread.
  virtual void type(TypingRequest request, TypingDone done) = 0;
};

// GTK must be initialised first; never null.
std::unique_ptr<Typist> choose_typist();

// Whether one of our windows is still on screen: a hide waits for the keys
// that asked for it to come up (web_window.h), and the window the user came
// from gets the focus back only after that.
bool one_of_ours_is_mapped();

// Asks `step` every `interval_ms` on the main loop until it answers false.
// `timer` holds the timer's id meanwhile, for the owner to remove it early,
// and is 0 once it has stopped.
void tick_until_done(unsigned interval_ms, unsigned& timer, std::function<bool()> step);

// Whether one of our windows has the keyboard focus.
bool one_of_ours_is_active();

// How long the window the user came from may take to get the focus back
// once ours are gone; and how long ours may take to go.
inline constexpr std::int64_t FOCUS_WAIT_US = 500'000;
inline constexpr std::int64_t HIDE_WAIT_US = 1'500'000;

// On a Wayland session, where the window the user came from cannot be
// seen: asked tick by tick (monotonic microseconds) while the overlay
// hides, whether our windows have gone and given up the focus.
class OverlayLeaving {
 public:
  enum class State { waiting, left, not_back };
  explicit OverlayLeaving(std::int64_t now) : requested_(now), shown_(now) {}
  State check(std::int64_t now);

 private:
  std::int64_t requested_;
  // When our windows were last seen on screen.
  std::int64_t shown_;
};

}  // namespace vantle
