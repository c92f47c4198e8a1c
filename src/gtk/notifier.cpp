/*
 * Sends a notification in three asynchronous steps: get the session bus, ask the server for its
 * capabilities, then call Notify. A heap `Pending` passes from step to step and is deleted either
 * when there is no bus or once the last call has been started; from then on only the callback is
 * kept for the reply. `delivered` runs once, at whichever point the chain ends.
 */
#include "gtk/notifier.h"

#include <gio/gio.h>

#include <utility>

#include "core/identity.h"

namespace vantle {
namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
// Applies to each of the two calls separately, so together they can take up to ten seconds.
constexpr int CALL_LIMIT_MS = 5000;

struct Pending {
  std::string title;
  std::string body;
  Delivered delivered;
  GDBusConnection* bus = nullptr;
};

// A null reply, from a query that failed or timed out, counts as no markup, so the notification is
// still sent.
bool speaks_markup(GVariant* capabilities) {
  if (capabilities == nullptr) return false;
  GVariantIter* iter = nullptr;
  const gchar* capability = nullptr;
  bool markup = false;
  g_variant_get(capabilities, "(as)", &iter);
  // `&s` lends the string out of the variant, so it is not freed here.
  while (g_variant_iter_next(iter, "&s", &capability)) {
    if (g_strcmp0(capability, "body-markup") == 0) markup = true;
  }
  g_variant_iter_free(iter);
  return markup;
}

// Takes `pending` over and frees it.
void notify(Pending* pending, bool markup) {
  std::string body = pending->body;
  if (markup) {
    gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
    body = escaped;
    g_free(escaped);
  }
  const std::string app_name(PRODUCT_NAME);
  const std::string desktop_entry(APP_IDENTIFIER);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(desktop_entry.c_str()));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // The message takes over the contents of `hints`; the null before it stands for an empty list of
  // actions.
  g_dbus_connection_call(
      pending->bus, SERVICE, PATH, SERVICE, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", pending->title.c_str(),
                    body.c_str(), nullptr, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_LIMIT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* delivered = static_cast<Delivered*>(data);
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        (*delivered)(reply != nullptr);
        if (reply != nullptr) g_variant_unref(reply);
        delete delivered;
      },
      new Delivered(std::move(pending->delivered)));
  // The call in progress holds its own reference to the connection.
  g_object_unref(pending->bus);
  delete pending;
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  GVariant* capabilities =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  notify(static_cast<Pending*>(data), speaks_markup(capabilities));
  if (capabilities != nullptr) g_variant_unref(capabilities);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->bus = g_bus_get_finish(result, nullptr);
  if (pending->bus == nullptr) {
    pending->delivered(false);
    delete pending;
    return;
  }
  g_dbus_connection_call(pending->bus, SERVICE, PATH, SERVICE, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CALL_LIMIT_MS, nullptr,
                         on_capabilities, pending);
}

}  // namespace

void send_notification(std::string title, std::string body, Delivered delivered) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus,
            new Pending{std::move(title), std::move(body), std::move(delivered)});
}

}  // namespace vantle
