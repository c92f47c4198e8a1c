// What the process does about itself before it holds any secret: no core
// file (a poisoned lock aborts on purpose, and a core would carry the session
// token and the whole vault to systemd-coredump or apport).
//
// Only the soft core limit goes to 0: the kernel writes no core file, and
// systemd-coredump and apport store none, below it. The hard limit stays the
// user's, so that a program started for the user (the browser of an
// address) gets the user's own limits back; a hard limit, once lowered,
// could not be raised again.
//
// The process stays dumpable while it runs. A process that is not dumpable
// has its /proc/PID entries handed to root, and the desktop portal, which
// runs as the same user, then cannot open /proc/PID/root to tell a host
// program from a sandboxed one: it refuses every call, and the global
// shortcut never binds. So the flag is cleared only as the process crashes,
// which stops the kernel from handing a core to any collector, even one
// that ignores the core limit. Secret buffers of a page or more are also kept
// out of core images (MADV_DONTDUMP) and locked against swap. Whether other
// processes of the same user may attach a debugger is the kernel's ptrace
// policy (Yama's ptrace_scope).
#pragma once

#include <sys/resource.h>

#include <expected>
#include <string>

namespace vantle {

// Sets the soft core size limit to 0 (remembering the limits before, on the
// first call) and makes every signal whose default action dumps core clear
// the dumpable flag first (then the handler that was there before runs, or
// the default action). Fails with what could not be set.
std::expected<void, std::string> harden_process();

// The core limits the process had before it was first hardened (as they
// were at start when it was not), and the same told to a part of the
// program that keeps its own copy of this module (the desktop module).
rlimit users_core_limit();
void remember_users_core_limit(const rlimit& limit);

// Puts back the core limits the process had before it was hardened. For a
// child about to become a program of the user's: async-signal-safe.
void restore_users_core_limit();

}  // namespace vantle
