/*
 * Reads _NET_ACTIVE_WINDOW from the root window through function pointers looked up in libX11.
 * xlib() does the lookup once and caches its outcome, null included, so a first call made before
 * the library is loaded settles later ones too.
 */
#include "gtk/x_active_window.h"

#include <X11/Xatom.h>
#include <dlfcn.h>

#include "gtk/library_symbol.h"

namespace vantle {
namespace {

struct Xlib {
  decltype(&XInternAtom) intern_atom;
  decltype(&XGetWindowProperty) get_window_property;
  decltype(&XFree) free;
};

const Xlib* xlib() {
  static const Xlib* found = []() -> const Xlib* {
    // RTLD_NOLOAD yields a handle only when the library is already in the process.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    static Xlib api{};
    if (resolve_symbol(library, "XInternAtom", api.intern_atom) &&
        resolve_symbol(library, "XGetWindowProperty", api.get_window_property) &&
        resolve_symbol(library, "XFree", api.free)) {
      return &api;
    }
    return nullptr;
  }();
  return found;
}

}  // namespace

Window net_active_window(Display* display, bool* supported) {
  if (supported != nullptr) *supported = false;
  const Xlib* x = xlib();
  if (x == nullptr) return None;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  Window active = None;
  // True means the atom is not created when nobody has interned the name; None then skips the
  // read.
  const Atom property = x->intern_atom(display, "_NET_ACTIVE_WINDOW", True);
  const bool read =
      property != None &&
      x->get_window_property(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW,
                             &type, &format, &count, &left, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1;
  // Xlib returns format 32 items as longs, so Window is the right width on 64-bit too.
  if (read) active = *reinterpret_cast<Window*>(data);
  if (data != nullptr) x->free(data);
  if (supported != nullptr) *supported = read;
  return active;
}

}  // namespace vantle
