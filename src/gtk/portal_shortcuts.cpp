#include "gtk/portal_shortcuts.h"

#include <glib.h>

#include <utility>

#include "core/identity.h"
#include "gtk/xdg_trigger.h"
#include "host/accelerator.h"

namespace vantle {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";
// Newer portals (1.21 on) serve a program that is not sandboxed only after
// it has told them its app id, which must match its desktop entry's name.
constexpr const char* REGISTRY = "org.freedesktop.host.portal.Registry";
constexpr const char* SHORTCUT_ID = "toggle";
constexpr const char* SHORTCUT_DESCRIPTION = "Show or hide the Vantle overlay";
// A portal that is not running yet is started by the bus; it answers well
// within this on a desktop, and not at all on a session without one.
constexpr int PROBE_TIMEOUT_MS = 5000;

bool portal_offers_shortcuts(GDBusConnection* bus) {
  GVariant* answer = g_dbus_connection_call_sync(
      bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", SHORTCUTS, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      PROBE_TIMEOUT_MS, nullptr, nullptr);
  if (answer == nullptr) return false;
  g_variant_unref(answer);
  return true;
}

// ":1.42" becomes "1_42", as the portal names its request objects.
std::string sender_path_of(GDBusConnection* bus) {
  std::string name = g_dbus_connection_get_unique_name(bus);
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

std::optional<std::string> lookup_text(GVariant* dictionary, const char* key) {
  if (dictionary == nullptr) return std::nullopt;
  const char* value = nullptr;
  if (g_variant_lookup(dictionary, key, "&s", &value) ||
      g_variant_lookup(dictionary, key, "&o", &value)) {
    return std::string(value);
  }
  return std::nullopt;
}

struct CallData {
  PortalShortcuts* self;
  std::string request_path;
};

struct RegisterData {
  PortalShortcuts* self;
  unsigned portal;
};

}  // namespace

std::unique_ptr<PortalShortcuts> PortalShortcuts::create(Events events) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  if (!portal_offers_shortcuts(bus)) {
    g_object_unref(bus);
    return nullptr;
  }
  return std::unique_ptr<PortalShortcuts>(new PortalShortcuts(bus, std::move(events)));
}

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, Events events)
    : bus_(bus),
      events_(std::move(events)),
      cancellable_(g_cancellable_new()),
      sender_path_(sender_path_of(bus)) {
  signal_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, PORTAL, SHORTCUTS, nullptr, PORTAL_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* name,
         GVariant* parameters,
         gpointer self) { static_cast<PortalShortcuts*>(self)->on_signal(name, parameters); },
      this, nullptr);
  // The portal is running (create() asked it); a restart of it loses the
  // registration and the session, so both are made again each time it
  // appears.
  name_watch_ = g_bus_watch_name_on_connection(
      bus_, PORTAL, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer self) {
        static_cast<PortalShortcuts*>(self)->register_then_create_session();
      },
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<PortalShortcuts*>(self)->portal_gone();
      },
      this, nullptr);
}

PortalShortcuts::~PortalShortcuts() {
  g_bus_unwatch_name(name_watch_);
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_dbus_connection_signal_unsubscribe(bus_, signal_subscription_);
  for (const auto& [path, pending] : answers_)
    g_dbus_connection_signal_unsubscribe(bus_, pending.first);
  if (!session_.empty()) {
    g_dbus_connection_call(bus_, PORTAL, session_.c_str(), "org.freedesktop.portal.Session",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
  }
  g_object_unref(bus_);
}

std::string PortalShortcuts::new_token() {
  return "vantle" + std::to_string(++tokens_) + "_" + std::to_string(g_random_int());
}

void PortalShortcuts::request(const char* method, GVariant* parameters, const std::string& token,
                              Answer answer) {
  // Subscribed before the call: the answer may come before the call returns.
  std::string path = std::string(PORTAL_PATH) + "/request/" + sender_path_ + "/" + token;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus_, PORTAL, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* object_path, const char*, const char*,
         GVariant* parameters, gpointer data) {
        auto* self = static_cast<PortalShortcuts*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        auto found = self->answers_.find(object_path);
        if (found == self->answers_.end()) return;
        auto [id, answer] = std::move(found->second);
        self->answers_.erase(found);
        g_dbus_connection_signal_unsubscribe(self->bus_, id);
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        answer(response, results, "");
        g_variant_unref(results);
      },
      this, nullptr);
  answers_.emplace(path, std::make_pair(subscription, std::move(answer)));
  g_dbus_connection_call(
      bus_, PORTAL, PORTAL_PATH, SHORTCUTS, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CallData> call(static_cast<CallData*>(data));
        GError* error = nullptr;
        GVariant* handle = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (handle != nullptr) {
          g_variant_unref(handle);
          return;
        }
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the service is gone
        }
        g_dbus_error_strip_remote_error(error);
        const std::string refusal = error->message;
        g_error_free(error);
        // Refused outright: no Response will come.
        auto& answers = call->self->answers_;
        auto found = answers.find(call->request_path);
        if (found == answers.end()) return;
        auto [id, answer] = std::move(found->second);
        answers.erase(found);
        g_dbus_connection_signal_unsubscribe(call->self->bus_, id);
        answer(2, nullptr, refusal);
      },
      new CallData{this, std::move(path)});
}

void PortalShortcuts::register_then_create_session() {
  if (session_pending_ || !session_.empty()) return;
  session_pending_ = true;
  // A portal without the registry (before 1.19.3) refuses the call as an
  // unknown interface; one that knows the connection already refuses a
  // second registration. Either way the session is asked for next, and its
  // answer tells whether the portal serves the program.
  g_dbus_connection_call(
      bus_, PORTAL, PORTAL_PATH, REGISTRY, "Register",
      g_variant_new("(sa{sv})", std::string(APP_IDENTIFIER).c_str(), nullptr), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<RegisterData> call(static_cast<RegisterData*>(data));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (answer != nullptr) g_variant_unref(answer);
        const bool cancelled =
            error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error != nullptr) g_error_free(error);
        // A portal that went away meanwhile is asked again when it is back.
        if (!cancelled && call->portal == call->self->portals_) call->self->create_session();
      },
      new RegisterData{this, portals_});
}

void PortalShortcuts::portal_gone() {
  ++portals_;
  // Whatever the old portal was asked is never answered now.
  for (const auto& [path, pending] : answers_)
    g_dbus_connection_signal_unsubscribe(bus_, pending.first);
  answers_.clear();
  session_pending_ = false;
  if (session_.empty() && !bound_trigger_) return;  // nothing was bound
  session_.clear();
  bound_preferred_.reset();
  bound_trigger_.reset();
  if (events_.status_changed) events_.status_changed(status());
}

void PortalShortcuts::create_session() {
  session_pending_ = true;
  const std::string token = new_token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(new_token().c_str()));
  request("CreateSession", g_variant_new("(a{sv})", &options), token,
          [this](guint32 response, GVariant* results, const std::string& refusal) {
            session_pending_ = false;
            auto session = response == 0 ? lookup_text(results, "session_handle") : std::nullopt;
            if (!session) {
              refused(response, refusal);
              return;
            }
            session_ = std::move(*session);
            if (wanted_trigger_) bind();
          });
}

void PortalShortcuts::bind() {
  const unsigned generation = ++bind_generation_;
  bound_preferred_.reset();
  const std::string token = new_token();
  GVariantBuilder shortcut;
  g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&shortcut, "{sv}", "description",
                        g_variant_new_string(SHORTCUT_DESCRIPTION));
  g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                        g_variant_new_string(wanted_trigger_->c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(sa{sv})", SHORTCUT_ID, &shortcut);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  request(
      "BindShortcuts",
      g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token,
      [this, generation](guint32 response, GVariant* results, const std::string& refusal) {
        if (generation != bind_generation_) return;
        GVariant* bound = nullptr;
        if (response == 0 && results != nullptr &&
            (bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")))) {
          bound_preferred_ = wanted_trigger_;
          failure_.reset();
          take_shortcuts(bound);
          g_variant_unref(bound);
          return;
        }
        refused(response, refusal);
      });
}

void PortalShortcuts::refused(guint32 response, const std::string& refusal) {
  bound_trigger_.reset();
  if (!refusal.empty()) {
    failure_ = refusal;
  } else {
    failure_ = response == 1 ? "the request was cancelled" : "the request failed";
  }
  if (events_.status_changed) events_.status_changed(status());
}

void PortalShortcuts::take_shortcuts(GVariant* shortcuts) {
  bound_trigger_.reset();
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    if (std::string_view(id) == SHORTCUT_ID) {
      bound_trigger_ = lookup_text(properties, "trigger_description");
      if (bound_trigger_ && bound_trigger_->empty()) bound_trigger_.reset();
    }
    g_variant_unref(properties);
  }
  if (events_.status_changed) events_.status_changed(status());
}

bool PortalShortcuts::add(std::string_view accelerator) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return false;
  auto trigger = xdg_shortcut_trigger(*parsed);
  if (!trigger) return false;
  armed_ = true;
  wanted_accelerator_ = std::string(accelerator);
  // Arming the trigger the desktop bound already (a recording that was
  // cancelled) asks it nothing: it might ask the user to confirm once more.
  const bool bound = bound_preferred_ == trigger;
  wanted_trigger_ = std::move(trigger);
  if (!bound && !session_.empty()) bind();
  return true;
}

void PortalShortcuts::remove(std::string_view accelerator) {
  if (accelerator == wanted_accelerator_) armed_ = false;
}

ShortcutStatus PortalShortcuts::status() const {
  return ShortcutStatus{ShortcutServiceKind::portal, bound_trigger_, failure_};
}

void PortalShortcuts::on_signal(const char* name, GVariant* parameters) {
  const std::string_view signal = name;
  if (signal == "ShortcutsChanged") {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
    const char* session = nullptr;
    GVariant* shortcuts = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
    if (session_ == session) take_shortcuts(shortcuts);
    g_variant_unref(shortcuts);
    return;
  }
  if (signal != "Activated" && signal != "Deactivated") return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const char* session = nullptr;
  const char* id = nullptr;
  guint64 timestamp = 0;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
  std::string token = lookup_text(options, "activation_token").value_or("");
  g_variant_unref(options);
  if (!armed_ || session_ != session || std::string_view(id) != SHORTCUT_ID) return;
  if (events_.activation)
    events_.activation(ShortcutActivation{signal == "Activated", 0, std::move(token)});
}

}  // namespace vantle
