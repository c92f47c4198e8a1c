/*
 * Keeps the short list of ended recording sessions free of duplicates and within its limit.
 */
#include "settings/hotkey_state.h"

#include <algorithm>

namespace vantle {

bool HotkeyState::has_ended(std::string_view session_id) const {
  return std::ranges::find(ended_sessions, session_id) != ended_sessions.end();
}

void HotkeyState::note_ended(std::string session_id) {
  // A repeated id keeps its place in the order and does not become the newest.
  if (has_ended(session_id)) return;
  ended_sessions.push_back(std::move(session_id));
  if (ended_sessions.size() > ENDED_SESSIONS_LIMIT) ended_sessions.pop_front();
}

}  // namespace vantle
