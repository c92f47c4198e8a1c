// Picks how this session types into other windows: XTest on an X11 session;
// on a Wayland session, where XTest would reach only XWayland's windows,
// the virtual keyboard protocol where the compositor offers it (wlroots).
// Without one, every request answers `unsupported`.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/secret_string.h"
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

// The fields as one text, a Tab between two of them; `field_ends` learns
// where each field ends in it.
SecretCodePoints typed_text(const TypingRequest& request, std::vector<std::size_t>& field_ends);

// How it went once the first `typed` characters of that text went in.
TypingOutcome typing_outcome(TypingStop stop, std::size_t typed,
                             const std::vector<std::size_t>& field_ends, std::string detail);

}  // namespace vantle
