/*
 * Drops crashes 60 seconds old or older, then refuses for good at the fourth one remaining.
 */
#include "host/crash_limit.h"

namespace vantle {

bool CrashLimit::note_crash(std::chrono::steady_clock::time_point now) {
  if (gave_up_) return false;
  while (!recent_.empty() && now - recent_.front() >= RELOAD_WINDOW) recent_.pop_front();
  recent_.push_back(now);
  gave_up_ = recent_.size() > MAX_RELOADS;
  return !gave_up_;
}

}  // namespace vantle
