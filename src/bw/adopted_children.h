// The processes that come to us because the program is a child subreaper
// (core/child_subreaper.h).
// A bw child may start processes that leave its process group (a new
// session) and outlive it. Once what started them has ended, the kernel
// hands them to us instead of to init: they are our own children, found in
// /proc/self/task/*/children, not among all the processes of the user. Those
// that carry a call's mark in their environment are stopped and reaped
// through a pidfd, which names one process and never a later one that took
// its number. Other adopted children (a browser that a launcher detached,
// WebKit's sandbox helpers) are only ever reaped once they have ended and
// nobody else has waited for them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <set>
#include <string_view>

namespace vantle {

// Stops with SIGKILL and reaps every child of ours that is still running,
// whose environment holds an entry `marked` accepts, and that `owned` does
// not name (the bw children whose callers reap them); then the same for what
// those leave behind, a bounded number of rounds.
void stop_marked_children(const std::function<bool(std::string_view entry)>& marked,
                          const std::set<pid_t>& owned);

// A zombie child that nobody reaped for this long is abandoned: GLib reaps
// the children it starts from its worker thread the moment SIGCHLD arrives.
inline constexpr std::chrono::milliseconds ABANDONED_CHILD_GRACE{5000};

// Reaps children of ours, outside `owned`, that were zombies already at an
// earlier sweep at least `grace` before: an adopted process that ended and
// that nobody else will wait for.
void reap_abandoned_children(const std::set<pid_t>& owned,
                             std::chrono::milliseconds grace = ABANDONED_CHILD_GRACE);

// For tests: runs after a marked child was found and checked, just before it
// is signalled.
void set_before_marked_child_stopped(std::function<void(pid_t)> hook);

}  // namespace vantle
