// A function of a library opened at run time (dlopen), looked up by name:
// libX11, libXtst and the tray library are loaded only where they are used.
#pragma once

#include <dlfcn.h>

namespace vantle {

// Stores the symbol `name` of `library` in `function`; whether it was found.
template <class F>
bool resolve_symbol(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace vantle
