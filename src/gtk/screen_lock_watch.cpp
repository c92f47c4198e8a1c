#include "gtk/screen_lock_watch.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace vantle {
namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";

// What a signal handler needs: whether the signal counts only when its
// argument is true (ActiveChanged, PrepareForSleep), and whom to tell.
struct Handler {
  bool needs_true;
  std::function<void()>* on_lock;
};

// A pending look-up on the system bus, with the watch generation it serves.
struct Lookup {
  std::weak_ptr<ScreenLockWatch*> watch;
  unsigned generation;
};

}  // namespace

ScreenLockWatch::ScreenLockWatch(std::function<void()> on_lock)
    : on_lock_(std::move(on_lock)), self_(std::make_shared<ScreenLockWatch*>(this)) {}

ScreenLockWatch::~ScreenLockWatch() { unsubscribe_all(); }

void ScreenLockWatch::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
  const auto* handler = static_cast<const Handler*>(data);
  if (handler->needs_true) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean value = FALSE;
    g_variant_get(parameters, "(b)", &value);
    if (!value) return;
  }
  if (*handler->on_lock) (*handler->on_lock)();
}

void ScreenLockWatch::subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                                const char* member, const char* path, bool needs_true) {
  auto* handler = new Handler{needs_true, &on_lock_};
  const guint id = g_dbus_connection_signal_subscribe(
      bus, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, handler,
      [](gpointer data) { delete static_cast<Handler*>(data); });
  subscriptions_.push_back(Subscription{G_DBUS_CONNECTION(g_object_ref(bus)), id});
}

void ScreenLockWatch::subscribe_session_lock(GDBusConnection* system, const char* session_path) {
  subscribe(system, LOGIND, "org.freedesktop.login1.Session", "Lock", session_path, false);
}

void ScreenLockWatch::subscribe_system(GDBusConnection* system) {
  subscribe(system, LOGIND, "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", true);
  // The session this process belongs to; without logind there is none.
  g_dbus_connection_call(
      system, LOGIND, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
      "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(::getpid())),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
        GVariant* answer =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (answer == nullptr) return;
        const auto watch = lookup->watch.lock();
        if (watch && (*watch)->generation_ == lookup->generation) {
          const gchar* path = nullptr;
          g_variant_get(answer, "(&o)", &path);
          (*watch)->subscribe_session_lock(G_DBUS_CONNECTION(source), path);
        }
        g_variant_unref(answer);
      },
      new Lookup{self_, generation_});
}

void ScreenLockWatch::set_watching(bool watching) {
  unsubscribe_all();
  ++generation_;
  if (!watching) return;
  if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    // Any object path: desktops publish the interface at more than one.
    subscribe(session, "org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver",
              "ActiveChanged", nullptr, true);
    subscribe(session, "org.gnome.ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", nullptr,
              true);
    g_object_unref(session);
  }
  // The system bus is reached without waiting: a machine without one (or a
  // slow one) must not hold up the main thread.
  g_bus_get(
      G_BUS_TYPE_SYSTEM, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
        GDBusConnection* system = g_bus_get_finish(result, nullptr);
        if (system == nullptr) return;
        const auto watch = lookup->watch.lock();
        if (watch && (*watch)->generation_ == lookup->generation)
          (*watch)->subscribe_system(system);
        g_object_unref(system);
      },
      new Lookup{self_, generation_});
}

void ScreenLockWatch::unsubscribe_all() {
  for (const auto& subscription : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(subscription.bus, subscription.id);
    g_object_unref(subscription.bus);
  }
  subscriptions_.clear();
}

}  // namespace vantle
