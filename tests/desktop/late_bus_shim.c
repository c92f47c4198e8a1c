/* Preloaded by the tray test: the first session-bus request the tray
 * library makes itself is answered late, so its watch of the
 * StatusNotifierWatcher reports the watcher before the library holds its
 * connection. That ordering happens by chance on a loaded machine; here it
 * happens at once. Other callers of g_bus_get are untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gio/gio.h>
#include <string.h>

#define LATE_MS 1000

typedef void (*BusGet)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);

struct Late {
  GAsyncResult* result;
  GAsyncReadyCallback callback;
  gpointer data;
};

static gboolean deliver(gpointer pointer) {
  struct Late* late = pointer;
  late->callback(NULL, late->result, late->data);
  g_object_unref(late->result);
  g_free(late);
  return G_SOURCE_REMOVE;
}

static void hold(GObject* source, GAsyncResult* result, gpointer pointer) {
  (void)source;
  struct Late* late = pointer;
  late->result = g_object_ref(result);
  g_timeout_add(LATE_MS, deliver, late);
}

void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer data) {
  static BusGet real = NULL;
  static gboolean delayed_once = FALSE;
  if (real == NULL) real = (BusGet)dlsym(RTLD_NEXT, "g_bus_get");
  Dl_info caller;
  if (!delayed_once && dladdr(__builtin_return_address(0), &caller) && caller.dli_fname != NULL &&
      strstr(caller.dli_fname, "appindicator") != NULL) {
    delayed_once = TRUE;
    struct Late* late = g_new0(struct Late, 1);
    late->callback = callback;
    late->data = data;
    real(type, cancellable, hold, late);
    return;
  }
  real(type, cancellable, callback, data);
}
