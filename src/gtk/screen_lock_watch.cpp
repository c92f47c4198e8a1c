/*
 * Turns D-Bus signals from the session and system buses into calls of one callback when the screen
 * locks or the machine is about to sleep. set_watching drops the old subscriptions and raises the
 * generation; when turned on, it subscribes on the session bus at once and fetches the system bus
 * asynchronously, where a chain of logind calls finds the session to follow. Signals arrive in
 * on_signal, which filters them by their handler's trigger. Each pending look-up carries a weak
 * reference and the generation it began under, so an answer that comes after a stop, a restart or
 * the watch's destruction is dropped.
 */
#include "gtk/screen_lock_watch.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace vantle {
namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* SESSION = "org.freedesktop.login1.Session";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";

// A pending look-up on the system bus, with the watch generation it serves.
struct Lookup {
  // Expires with the watch's self_, so a failed lock() means the watch is gone.
  std::weak_ptr<ScreenLockWatch*> watch;
  // Asked under generation 3, then switched off (4) and on again (5): the late answer still says 3
  // and is dropped.
  unsigned generation;
};

// A pending call to logind and what to do with its answer.
struct LogindCall {
  Lookup lookup;
  // The reply is borrowed for the length of the call and null when logind gave none.
  std::function<void(GDBusConnection*, GVariant*)> answer;
};

bool is_true(GVariant* value) {
  return value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
         g_variant_get_boolean(value);
}

// PropertiesChanged of a logind session: whether LockedHint became true.
bool locked_hint_set(GVariant* parameters) {
  // The signature is checked first because g_variant_get requires the value to match its format
  // string.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return false;
  const gchar* interface = nullptr;
  GVariant* changed = nullptr;
  // The interface name is borrowed from `parameters`; `changed` is a new reference, released
  // below. The list of invalidated properties is skipped.
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
  bool locked = false;
  if (g_strcmp0(interface, SESSION) == 0) {
    // Null when this change does not mention LockedHint or gives it another type; either way the
    // signal does not count.
    GVariant* hint = g_variant_lookup_value(changed, "LockedHint", G_VARIANT_TYPE_BOOLEAN);
    locked = is_true(hint);
    if (hint != nullptr) g_variant_unref(hint);
  }
  g_variant_unref(changed);
  return locked;
}

}  // namespace

ScreenLockWatch::ScreenLockWatch(std::function<void()> on_lock)
    : on_lock_(std::move(on_lock)), self_(std::make_shared<ScreenLockWatch*>(this)) {}

// Pending look-ups are not cancelled here; they find their weak reference expired and only free
// their own data.
ScreenLockWatch::~ScreenLockWatch() { unsubscribe_all(); }

void ScreenLockWatch::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data) {
  const auto* handler = static_cast<const Handler*>(data);
  switch (handler->trigger) {
    case Trigger::any:
      break;
    case Trigger::true_argument: {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
      gboolean value = FALSE;
      g_variant_get(parameters, "(b)", &value);
      if (!value) return;
      break;
    }
    case Trigger::locked_hint:
      if (!locked_hint_set(parameters)) return;
      break;
  }
  if (*handler->on_lock) (*handler->on_lock)();
}

void ScreenLockWatch::subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                                const char* member, const char* path, const char* arg0,
                                Trigger trigger) {
  // The handler points at on_lock_ inside this object, which cannot be copied or moved. GLib
  // deletes the handler through the lambda once the subscription is gone.
  auto* handler = new Handler{trigger, &on_lock_};
  const guint id = g_dbus_connection_signal_subscribe(
      bus, sender, interface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE, on_signal, handler,
      [](gpointer data) { delete static_cast<Handler*>(data); });
  // The subscription holds its own reference to the connection, as the callers release theirs;
  // unsubscribe_all gives it back.
  subscriptions_.push_back(Subscription{G_DBUS_CONNECTION(g_object_ref(bus)), id});
}

void ScreenLockWatch::ask_logind(GDBusConnection* system, const char* path, const char* interface,
                                 const char* method, GVariant* parameters,
                                 const GVariantType* reply_type,
                                 std::function<void(GDBusConnection*, GVariant*)> answer) {
  // Asking must not start logind where it is not running. A call without an answer fails after
  // 5000 ms and, like any other error, becomes a null reply.
  g_dbus_connection_call(
      system, LOGIND, path, interface, method, parameters, reply_type,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<LogindCall> call(static_cast<LogindCall*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        const auto watch = call->lookup.watch.lock();
        // The weak reference is tested first, since only a live watch has a generation to compare.
        // This is also what keeps the `this` captured by the answers valid when they run.
        if (watch && (*watch)->generation_ == call->lookup.generation) {
          call->answer(G_DBUS_CONNECTION(source), reply);
        }
        // Released only after the answer has run, so strings the answer borrows from the reply
        // last until it returns.
        if (reply != nullptr) g_variant_unref(reply);
      },
      new LogindCall{Lookup{self_, generation_}, std::move(answer)});
}

// Follows both ways a session reports a lock. One lock may give both signals, so the callback can
// run twice for it. The interface as arg0 limits PropertiesChanged to the session's own
// properties.
void ScreenLockWatch::subscribe_session_lock(GDBusConnection* system, const char* session_path) {
  subscribe(system, LOGIND, SESSION, "Lock", session_path, nullptr, Trigger::any);
  subscribe(system, LOGIND, PROPERTIES, "PropertiesChanged", session_path, SESSION,
            Trigger::locked_hint);
}

// Takes two calls: GetUser turns the uid into the user's object path, then that object's Display
// property names a session as an (id, path) pair. A missing reply at either step ends the search
// without a subscription.
void ScreenLockWatch::find_display_session(GDBusConnection* system) {
  ask_logind(system, LOGIND_PATH, MANAGER, "GetUser",
             g_variant_new("(u)", static_cast<guint32>(::getuid())), G_VARIANT_TYPE("(o)"),
             [this](GDBusConnection* bus, GVariant* user) {
               if (user == nullptr) return;
               const gchar* user_path = nullptr;
               g_variant_get(user, "(&o)", &user_path);
               ask_logind(bus, user_path, PROPERTIES, "Get",
                          g_variant_new("(ss)", "org.freedesktop.login1.User", "Display"),
                          G_VARIANT_TYPE("(v)"), [this](GDBusConnection* bus, GVariant* display) {
                            if (display == nullptr) return;
                            GVariant* value = nullptr;
                            g_variant_get(display, "(v)", &value);
                            // The reply type checked only the outer variant, so its content is
                            // checked here before it is unpacked.
                            if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) {
                              const gchar* session_path = nullptr;
                              g_variant_get(value, "(&s&o)", nullptr, &session_path);
                              // "/" when the user has no graphical session.
                              if (g_strcmp0(session_path, "/") != 0) {
                                subscribe_session_lock(bus, session_path);
                              }
                            }
                            g_variant_unref(value);
                          });
             });
}

void ScreenLockWatch::subscribe_system(GDBusConnection* system) {
  // logind sends true before sleep and false after waking; the trigger lets only the first
  // through.
  subscribe(system, LOGIND, MANAGER, "PrepareForSleep", LOGIND_PATH, nullptr,
            Trigger::true_argument);
  // The session this process belongs to; outside any, the user's graphical
  // one; without logind there is none.
  ask_logind(system, LOGIND_PATH, MANAGER, "GetSessionByPID",
             g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
             [this](GDBusConnection* bus, GVariant* session) {
               // Null stands for any failure, not just a process outside a session; without logind
               // the second search gets null as well and stops there.
               if (session == nullptr) {
                 find_display_session(bus);
                 return;
               }
               const gchar* path = nullptr;
               g_variant_get(session, "(&o)", &path);
               subscribe_session_lock(bus, path);
             });
}

void ScreenLockWatch::set_watching(bool watching) {
  // Dropping everything first keeps a repeated call with true from subscribing twice. The
  // generation rises even when switching off, which voids look-ups still under way.
  unsubscribe_all();
  ++generation_;
  if (!watching) return;
  if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    // Any object path: desktops publish the interface at more than one.
    subscribe(session, "org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver",
              "ActiveChanged", nullptr, nullptr, Trigger::true_argument);
    subscribe(session, "org.gnome.ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", nullptr,
              nullptr, Trigger::true_argument);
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
  // Cleared so that the destructor does not release the same subscriptions again after an earlier
  // stop.
  subscriptions_.clear();
}

}  // namespace vantle
