// The global hotkey's record: the text that is (or was last) registered, the
// recording session in progress, and the sessions that have ended recently so
// a late request from one of them cannot start recording again.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "core/guarded.h"

namespace vantle {

inline constexpr const char* HOTKEY_LOCK_POISONED = "hotkey lock poisoned";
inline constexpr std::size_t ENDED_SESSIONS_LIMIT = 16;

struct HotkeyState {
  // Absent when no candidate could be registered.
  std::optional<std::string> current;
  std::optional<std::string> recording_session;
  // Oldest first, no duplicates, at most ENDED_SESSIONS_LIMIT.
  std::deque<std::string> ended_sessions;

  bool has_ended(std::string_view session_id) const;
  // Remembers an ended session; a new one beyond the limit drops the oldest.
  void note_ended(std::string session_id);
};

using HotkeyRecord = Guarded<HotkeyState>;

}  // namespace vantle
