// Typing into the window the user came from: what is asked (fields typed
// one after another with a Tab between them) and how it went. The fields
// are secrets: they travel in SecretStrings and reach no log.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/secret_string.h"

namespace vantle {

struct TypingRequest {
  // Typed in order, the Tab key pressed between two of them.
  std::vector<SecretString> fields;
  // Asked on the main thread before each key: false stops typing there
  // (`session_ended`), as when the vault session ended meanwhile.
  std::function<bool()> may_go_on = [] { return true; };
};

// Why typing stopped short, or did not start.
enum class TypingStop {
  none,           // everything was typed
  unsupported,    // this desktop offers no way to type into other windows
  no_target,      // no window of another program had the focus before the overlay
  not_back,       // the window the user came from did not get the focus back in time
  focus_moved,    // the focus went to another window while typing
  refused,        // the desktop refused (the user declined, or the device failed)
  session_ended,  // the vault session ended (lock, sign-out, expiry)
  screen_locked,  // the screen locked (keys would reach the lock screen)
};

struct TypingOutcome {
  TypingStop stop = TypingStop::none;
  // Fields typed completely; when `stop` is not none, the field after these
  // was typed in part (`partial`) or not at all.
  std::size_t fields_typed = 0;
  bool partial = false;
  // The desktop's own words for a refusal, never a secret.
  std::string detail = {};
};

// Called once, on the main thread.
using TypingDone = std::move_only_function<void(TypingOutcome)>;

// The fields as one text, a Tab between two of them; `field_ends` learns
// where each field ends in it.
SecretCodePoints typed_text(const TypingRequest& request, std::vector<std::size_t>& field_ends);

// How it went once the first `typed` characters of that text went in.
TypingOutcome typing_outcome(TypingStop stop, std::size_t typed,
                             const std::vector<std::size_t>& field_ends, std::string detail);

}  // namespace vantle
