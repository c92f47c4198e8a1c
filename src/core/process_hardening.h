// What the process does about itself before it holds any secret: no core
// file (a poisoned lock aborts on purpose, and a core would carry the session
// token and the whole vault to systemd-coredump or apport).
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

#include <expected>
#include <string>

namespace vantle {

// Sets the core size limit to 0/0 and makes every signal whose default
// action dumps core clear the dumpable flag first (then the handler that was
// there before runs, or the default action). Fails with what could not be
// set.
std::expected<void, std::string> harden_process();

}  // namespace vantle
