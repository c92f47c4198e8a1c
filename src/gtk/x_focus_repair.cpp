#include "gtk/x_focus_repair.h"

#include <dlfcn.h>
#include <gdk/gdkx.h>

#include "gtk/library_symbol.h"
#include "gtk/x_active_window.h"

namespace vantle {
namespace {

constexpr guint POLL_MS = 25;
// The window manager answers a map within a few frames; waiting longer
// could take the keyboard after the user has moved on.
constexpr guint POLLS = 40;

struct Watch {
  GtkWindow* window;
  guint polls_left;
};

// libX11's functions, found in the copy GTK has loaded (the program does
// not link libX11).
struct Xlib {
  decltype(&XGetInputFocus) get_input_focus;
  decltype(&XSetInputFocus) set_input_focus;
};

const Xlib* xlib() {
  static const Xlib* found = []() -> const Xlib* {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    static Xlib api{};
    if (resolve_symbol(library, "XGetInputFocus", api.get_input_focus) &&
        resolve_symbol(library, "XSetInputFocus", api.set_input_focus)) {
      return &api;
    }
    return nullptr;
  }();
  return found;
}

// Whether the decision is made: the focus is the window's, it was taken,
// or the window went. Until the window manager names it active, it is not.
bool settled(const Xlib& x, GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return true;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(surface));
  if (net_active_window(display) != GDK_WINDOW_XID(surface)) return false;
  Window focus = None;
  int revert = 0;
  x.get_input_focus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot) {
    x.set_input_focus(display, GDK_WINDOW_XID(surface), RevertToParent, CurrentTime);
  }
  return true;
}

}  // namespace

void repair_x_focus_after_map(GtkWindow* window) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))) || xlib() == nullptr) return;
  g_object_ref(window);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, POLL_MS,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        if (settled(*xlib(), watch->window) || --watch->polls_left == 0) return G_SOURCE_REMOVE;
        return G_SOURCE_CONTINUE;
      },
      new Watch{window, POLLS},
      [](gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        g_object_unref(watch->window);
        delete watch;
      });
}

}  // namespace vantle
