// The screen-lock watch against a stand-in for logind on a private bus that
// serves as the system bus: LockedHint turning true on the user's session
// counts as a lock, whether the program runs inside that session or outside
// any (then logind's User.Display names the session to follow); the hint
// turning false, another property, or another session's hint do not.
#include "gtk/screen_lock_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vantle {
namespace {

constexpr const char* LOGIND_XML = R"xml(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
    <method name="GetUser"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.login1.User">
    <property name="Display" type="(so)" access="read"/>
  </interface>
</node>)xml";

constexpr const char* USER_PATH = "/org/freedesktop/login1/user/_1000";

// What the stand-in answers: the session of this process (empty: none, as
// outside a session scope) and the user's graphical session.
struct Logind {
  std::string own_session;
  std::string display_session;
  bool asked_for_user = false;
};

void on_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                     gpointer data) {
  auto* logind = static_cast<Logind*>(data);
  if (g_strcmp0(method, "GetUser") == 0) {
    logind->asked_for_user = true;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", USER_PATH));
  } else if (logind->own_session.empty()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.login1.NoSessionForPID",
                                               "PID does not belong to any known session");
  } else {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(o)", logind->own_session.c_str()));
  }
}

GVariant* on_user_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GError**, gpointer data) {
  const auto* logind = static_cast<Logind*>(data);
  return g_variant_new("(so)", "c2", logind->display_session.c_str());
}

// A private bus, named as both the session and the system bus before GLib
// first reaches either, shared by every case of this program.
class LogindBus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), TRUE);
  }
  static void TearDownTestSuite() {
    g_test_dbus_down(bus_);
    g_clear_object(&bus_);
  }

  void SetUp() override {
    stub_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(stub_, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(LOGIND_XML, nullptr);
    static const GDBusInterfaceVTable manager{on_manager_call, nullptr, nullptr, {}};
    static const GDBusInterfaceVTable user{nullptr, on_user_property, nullptr, {}};
    objects_[0] =
        g_dbus_connection_register_object(stub_, "/org/freedesktop/login1", node->interfaces[0],
                                          &manager, &logind_, nullptr, nullptr);
    objects_[1] = g_dbus_connection_register_object(stub_, USER_PATH, node->interfaces[1], &user,
                                                    &logind_, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        stub_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);
    system_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    ASSERT_NE(system_, nullptr);
  }

  void TearDown() override {
    for (guint id : objects_) g_dbus_connection_unregister_object(stub_, id);
    g_dbus_connection_close_sync(stub_, nullptr, nullptr);
    g_clear_object(&stub_);
    g_clear_object(&system_);
  }

  // logind's PropertiesChanged of `interface` at `path`, one boolean changed.
  void changed(const std::string& path, const char* interface, const char* property, bool value) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", property, g_variant_new_boolean(value));
    g_dbus_connection_emit_signal(
        stub_, nullptr, path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", interface, &properties, nullptr), nullptr);
    g_dbus_connection_flush_sync(stub_, nullptr, nullptr);
  }

  // Every signal the stand-in sent so far has been handled: the bus passes
  // them on before its answer to a later call of the stand-in, and hands
  // them to the watch's connection before its answer to a call from there.
  void settle() {
    for (GDBusConnection* bus : {stub_, system_}) {
      GVariant* id = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
          nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      ASSERT_NE(id, nullptr);
      g_variant_unref(id);
    }
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  static GTestDBus* bus_;
  GDBusConnection* stub_ = nullptr;
  // The connection the watch uses: GLib's one system bus connection.
  GDBusConnection* system_ = nullptr;
  guint objects_[2] = {};
  Logind logind_;
};

GTestDBus* LogindBus::bus_ = nullptr;

TEST_F(LogindBus, TheUsersSessionLockedHintCountsAsALockInOrOutOfItsScope) {
  struct Case {
    const char* name;
    std::string own_session;  // empty: the program runs outside any session
    std::string followed;
    std::string other;
  };
  const Case cases[] = {
      {"inside its session", "/org/freedesktop/login1/session/_3",
       "/org/freedesktop/login1/session/_3", "/org/freedesktop/login1/session/c2"},
      {"outside any session: the graphical one", "", "/org/freedesktop/login1/session/c2",
       "/org/freedesktop/login1/session/_3"},
  };
  for (const auto& c : cases) {
    logind_ = Logind{c.own_session, c.own_session.empty() ? c.followed : "/"};
    int locks = 0;
    ScreenLockWatch watch([&locks] { ++locks; });
    watch.set_watching(true);
    // Subscribed once a hint is heard; sent again until then.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (locks == 0 && std::chrono::steady_clock::now() < give_up) {
      changed(c.followed, "org.freedesktop.login1.Session", "LockedHint", true);
      settle();
      if (locks == 0) g_usleep(20000);
    }
    ASSERT_GT(locks, 0) << c.name << ": the hint was never heard";
    EXPECT_EQ(logind_.asked_for_user, c.own_session.empty()) << c.name;

    locks = 0;
    changed(c.followed, "org.freedesktop.login1.Session", "LockedHint", false);
    changed(c.followed, "org.freedesktop.login1.Session", "Active", true);
    changed(c.other, "org.freedesktop.login1.Session", "LockedHint", true);
    changed(c.followed, "org.freedesktop.login1.User", "LockedHint", true);
    settle();
    EXPECT_EQ(locks, 0) << c.name;
    changed(c.followed, "org.freedesktop.login1.Session", "LockedHint", true);
    settle();
    EXPECT_EQ(locks, 1) << c.name;
  }
}

}  // namespace
}  // namespace vantle
