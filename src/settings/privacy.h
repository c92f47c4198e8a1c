// The privacy choices of the settings window: clearing the clipboard some
// seconds after a copy, ending the session when the screen locks or the
// machine sleeps, showing site icons, and letting the overlay type logins
// into other windows. Each keeps its first behaviour (never clear, never
// lock, show icons, type) until the user changes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bw/session.h"
#include "core/command_error.h"
#include "core/json.h"
#include "host/host.h"
#include "preferences/store.h"

namespace vantle {

// The times the clipboard may be cleared after, in seconds; absent is never.
inline constexpr std::array<std::uint64_t, 5> CLIPBOARD_CLEAR_CHOICES{10, 20, 30, 60, 90};

// The stored time when it is one of the choices, else nullopt (never): a
// value from a hand-edited file does not start a timer nobody offered.
std::optional<std::uint64_t> clipboard_clear_sec(PreferencesRecord& preferences);
// Off unless chosen.
bool locks_on_screen_lock(PreferencesRecord& preferences);
// On unless switched off.
bool shows_site_icons(PreferencesRecord& preferences);
// On unless switched off.
bool types_logins(PreferencesRecord& preferences);

// Each takes the value as the page sent it and stores an accepted one.
// Anything else is refused with "invalid_input" and changes nothing; a
// failed save is "failed" with the operating system's text.
// `seconds`: null for never, or one of CLIPBOARD_CLEAR_CHOICES.
Result<void> choose_clipboard_clear(PreferencesRecord& preferences, const Json& seconds);
// `enabled`: true or false.
Result<void> choose_lock_on_screen_lock(PreferencesRecord& preferences, const Json& enabled);
Result<void> choose_show_site_icons(PreferencesRecord& preferences, const Json& enabled);
Result<void> choose_typing(PreferencesRecord& preferences, const Json& enabled);

// The screen locked or the machine is going to sleep: when the user chose
// so, the session ends here and now (token and cache wiped, a copied secret
// cleared from the clipboard), announced with "bw-logged-out" if one was
// held. bw keeps the account; the next show offers the unlock form.
void end_session_on_screen_lock(SessionRecords& records, PreferencesRecord& preferences);

// Clears the clipboard the chosen time after each copy, if it still holds
// that copy: a later copy by the user stays, and a later copy by a page
// starts the time afresh. Main thread.
class ClipboardClearing {
 public:
  ClipboardClearing(Host& host, PreferencesRecord& preferences)
      : host_(host), preferences_(preferences) {}
  ~ClipboardClearing();
  ClipboardClearing(const ClipboardClearing&) = delete;
  ClipboardClearing& operator=(const ClipboardClearing&) = delete;

  void copied();

 private:
  Host& host_;
  PreferencesRecord& preferences_;
  std::optional<TimerId> timer_;
};

}  // namespace vantle
