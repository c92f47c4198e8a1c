// Typing into native Wayland windows on compositors that offer the virtual
// keyboard protocol (zwp_virtual_keyboard_v1: wlroots compositors such as
// sway). The window that gets the keys cannot be seen from here: typing
// starts only once none of our windows has the focus any more, right after
// the overlay has gone (up to half a second), and stops as soon as one of
// ours takes it back. The keyboard's keymap holds exactly the characters
// to type (virtual_keymap.h), so the user's layout plays no part.
#pragma once

#include <memory>

#include "gtk/typists.h"

namespace vantle {

class WaylandTypist final : public Typist {
 public:
  // Null unless the compositor offers a seat and the virtual keyboard.
  static std::unique_ptr<WaylandTypist> create();
  ~WaylandTypist() override;
  WaylandTypist(const WaylandTypist&) = delete;
  WaylandTypist& operator=(const WaylandTypist&) = delete;

  // Nothing to note: the compositor gives the focus back to the window the
  // overlay came over.
  void remember_target() override {}
  void type(TypingRequest request, TypingDone done) override;

  struct Connection;
  struct Run;

 private:
  explicit WaylandTypist(std::unique_ptr<Connection> connection);
  bool step();

  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Run> run_;
  unsigned timer_ = 0;
};

}  // namespace vantle
