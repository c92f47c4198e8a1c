// Typing into another X11 window through XTest. Which window: the one
// _NET_ACTIVE_WINDOW named as the overlay was about to show (the X input
// focus where no window manager says), unless it is one of ours. Typing
// waits up to half a second for that window to be active again, checks
// before every key that it still is and holds the keyboard's focus (with the
// server grabbed from the check to the key, so no other client moves the
// focus in between), and stops at once when it is not.
// Keys follow the active layout (key_plan.h); characters it lacks are typed
// through spare keycodes bound for the moment and emptied again afterwards.
// libXtst is opened at run time, as libX11 is.
#pragma once

#include <memory>

#include "gtk/typists.h"
#include "host/typing.h"

namespace vantle {

class X11Typist final : public Typist {
 public:
  // Null unless GDK runs on X11 and the server offers XTest.
  static std::unique_ptr<X11Typist> create();
  ~X11Typist() override;
  X11Typist(const X11Typist&) = delete;
  X11Typist& operator=(const X11Typist&) = delete;

  void remember_target() override;
  // One request at a time: a second one while typing is refused.
  void type(TypingRequest request, TypingDone done) override;

  struct Api;
  struct Run;

 private:
  explicit X11Typist(const Api& api);
  bool step();

  const Api& api_;
  unsigned long target_ = 0;
  // Whether the target came from _NET_ACTIVE_WINDOW (else from the focus).
  bool target_is_active_window_ = false;
  std::unique_ptr<Run> run_;
  unsigned timer_ = 0;
};

}  // namespace vantle
