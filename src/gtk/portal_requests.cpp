/*
 * Makes calls to the desktop portal, whose real answer arrives later as a Response signal on a
 * request object. `request` works out that object's path from the connection's name and a token,
 * stores the callback in `answers_` under the path, and then calls the method. Either the signal
 * or a failed call leads to `answered`, which removes the entry and runs the callback. The token
 * given to `request` must be the one placed in the call's options, or the signal comes on another
 * path.
 */
#include "gtk/portal_requests.h"

#include <memory>

namespace vantle {
namespace {

// Gives the form of the connection's name used in request paths: `:1.42` becomes `1_42`.
std::string sender_path_of(GDBusConnection* bus) {
  std::string name = g_dbus_connection_get_unique_name(bus);
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

struct CallData {
  PortalRequests* self;
  std::string request_path;
};

}  // namespace

// Blocks the calling thread until the reply or the probe timeout. No reply, or a version that is
// not a 32-bit unsigned number, gives nothing.
std::optional<guint32> portal_interface_version(GDBusConnection* bus, const char* interface) {
  GVariant* answer = g_dbus_connection_call_sync(
      bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      PORTAL_PROBE_TIMEOUT_MS, nullptr, nullptr);
  if (answer == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  // The property comes boxed in a variant; unpacking it yields a new reference, released
  // separately from the reply.
  g_variant_get(answer, "(v)", &value);
  std::optional<guint32> version;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(answer);
  return version;
}

// Accepts a value stored either as a string or as an object path, since a lookup for one type does
// not match the other. The borrowed text is copied, so the result outlives the dictionary.
std::optional<std::string> lookup_text(GVariant* dictionary, const char* key) {
  if (dictionary == nullptr) return std::nullopt;
  const char* value = nullptr;
  if (g_variant_lookup(dictionary, key, "&s", &value) ||
      g_variant_lookup(dictionary, key, "&o", &value)) {
    return std::string(value);
  }
  return std::nullopt;
}

// Leaves the builder open: the caller may add its own options and must end it.
void init_request_options(GVariantBuilder& options, const std::string& token) {
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
}

// Does not wait for a reply, and a failure goes unreported.
void close_portal_session(GDBusConnection* bus, const std::string& session) {
  g_dbus_connection_call(bus, PORTAL, session.c_str(), PORTAL_SESSION, "Close", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

PortalRequests::PortalRequests(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      cancellable_(g_cancellable_new()),
      sender_path_(sender_path_of(bus)) {}

PortalRequests::~PortalRequests() {
  // Calls still in progress carry a pointer to this object. Cancelled, they finish with an error
  // that makes their callback return before using it, and dropping the subscriptions does the same
  // for signals.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  forget_all();
  g_object_unref(bus_);
}

// The counter keeps the tokens of one object apart; the random part separates them from those of
// other objects on the same connection, which share the sender path.
std::string PortalRequests::new_token() {
  return "vantle" + std::to_string(++tokens_) + "_" + std::to_string(g_random_int());
}

// Carries two different tokens: the given one names the request, a fresh one the session it
// creates.
GVariant* PortalRequests::session_options(const std::string& token) {
  GVariantBuilder options;
  init_request_options(options, token);
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(new_token().c_str()));
  return g_variant_builder_end(&options);
}

// The waiting callbacks are dropped without being called.
void PortalRequests::forget_all() {
  for (const auto& [path, pending] : answers_)
    g_dbus_connection_signal_unsubscribe(bus_, pending.first);
  answers_.clear();
}

void PortalRequests::answered(const std::string& path, guint32 response, GVariant* results,
                              const std::string& refusal) {
  auto found = answers_.find(path);
  // The first result for a path wins; a later one finds no entry and is ignored.
  if (found == answers_.end()) return;
  // The callback is moved out and its entry erased before it runs, so it can start another request
  // or call `forget_all` without disturbing this one. No member is used after it.
  auto [id, answer] = std::move(found->second);
  answers_.erase(found);
  g_dbus_connection_signal_unsubscribe(bus_, id);
  answer(response, results, refusal);
}

void PortalRequests::request(const char* interface, const char* method, GVariant* parameters,
                             const std::string& token, Answer answer) {
  // Subscribed before the call: the answer may come before the call returns.
  std::string path = std::string(PORTAL_PATH) + "/request/" + sender_path_ + "/" + token;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus_, PORTAL, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* object_path, const char*, const char*,
         GVariant* parameters, gpointer self) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        // `results` is released right after, so a callback that wants to keep it must take its own
        // reference.
        static_cast<PortalRequests*>(self)->answered(object_path, response, results, "");
        g_variant_unref(results);
      },
      this, nullptr);
  answers_.emplace(path, std::make_pair(subscription, std::move(answer)));
  g_dbus_connection_call(
      bus_, PORTAL, PORTAL_PATH, interface, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CallData> call(static_cast<CallData*>(data));
        GError* error = nullptr;
        GVariant* handle = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A returned handle only means the request was accepted; the entry stays until the
        // Response signal.
        if (handle != nullptr) {
          g_variant_unref(handle);
          return;
        }
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the owner is gone
        }
        // Removes the D-Bus error name from the front of the message, leaving the readable part
        // for the caller.
        g_dbus_error_strip_remote_error(error);
        const std::string refusal = error->message;
        g_error_free(error);
        // Refused outright: no Response will come.
        call->self->answered(call->request_path, 2, nullptr, refusal);
      },
      new CallData{this, std::move(path)});
}

}  // namespace vantle
