// What the process does about itself before it holds any secret: no core
// file (a poisoned lock aborts on purpose, and a core would carry the session
// token and the whole vault to systemd-coredump or apport), and not dumpable,
// so other processes of the same user cannot attach to it or read its memory.
#pragma once

#include <expected>
#include <string>

namespace vantle {

// Sets the core size limit to 0/0 and clears the dumpable flag. Reading the
// process's own /proc entries (the program path of launch-at-login) still
// works. Fails with what could not be set.
std::expected<void, std::string> harden_process();

}  // namespace vantle
