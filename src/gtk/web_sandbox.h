// Whether the web processes can run in WebKit's bubblewrap sandbox here.
// bubblewrap needs unprivileged user namespaces, which some systems refuse
// (Ubuntu 23.10 and later through AppArmor, kernels with them turned off).
// There WebKit cannot start a single web process and every window would
// stay empty, so the pages run without the sandbox instead, and the program
// says so once on stderr and in the settings' About card.
#pragma once

namespace vantle {

// Asks bubblewrap once, the first time, to make the namespaces the web
// processes run in; later calls answer from memory.
bool web_sandbox_usable();

}  // namespace vantle
