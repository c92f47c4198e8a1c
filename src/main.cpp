// build/vantle: the launcher (src/launch/launcher.h), then, for the start
// that becomes the program, the desktop module.
#include <cstdio>

#include "core/inherited_credentials.h"
#include "core/process_hardening.h"
#include "launch/desktop_module.h"
#include "launch/launcher.h"

int main(int argc, char** argv) {
  vantle::forget_inherited_credentials();
  // A failure is printed and the start goes on.
  if (auto hardened = vantle::harden_process(); !hardened) {
    std::fprintf(stderr, "vantle: %s\n", hardened.error().c_str());
  }
  // Runs only when the launcher has not answered or handed over the request, so other starts never
  // load the module.
  return vantle::run_launcher(argc, argv, [](int count, char** arguments) {
    auto entry = vantle::load_desktop_module();
    if (!entry) {
      std::fprintf(stderr, "Vantle could not run: %s\n", entry.error().c_str());
      return 1;
    }
    // A local copy, because the entry point takes an address; it lives until that call returns.
    const rlimit users_core_limit = vantle::users_core_limit();
    return (*entry)(count, arguments, &users_core_limit);
  });
}
