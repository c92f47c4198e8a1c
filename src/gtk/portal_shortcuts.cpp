/*
 * Keeps one portal shortcut bound across restarts of the portal and turns its signals into
 * activations. Each appearance of the portal on the bus sets off a chain in which a step starts
 * from the answer to the one before: Register, CreateSession, then BindShortcuts if a trigger is
 * wanted. add() records the trigger at once but binds only when a session exists; otherwise the
 * session's answer does it. A vanished portal clears what was bound but not what is wanted, so the
 * next one is asked for the same trigger.
 */
#include "gtk/portal_shortcuts.h"

#include <glib.h>

#include <utility>

#include "core/identity.h"
#include "gtk/portal_requests.h"
#include "gtk/xdg_trigger.h"
#include "host/accelerator.h"

namespace vantle {
namespace {

constexpr const char* SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts";
// Newer portals (1.21 on) serve a program that is not sandboxed only after
// it has told them its app id, which must match its desktop entry's name.
constexpr const char* REGISTRY = "org.freedesktop.host.portal.Registry";
constexpr const char* SHORTCUT_ID = "toggle";
constexpr const char* SHORTCUT_DESCRIPTION = "Show or hide the Vantle overlay";

// Travels with a Register call, which may outlast the portal it was sent to: `portal` holds the
// value of portals_ at sending. Sent at 0 and answered after one portal vanished, it meets 1 and
// is dropped. The callback owns and frees it.
struct RegisterData {
  PortalShortcuts* self;
  unsigned portal;
};

}  // namespace

// Blocks the caller for the bus and the version query. The reference from g_bus_get_sync passes to
// the new object, whose destructor drops it; when the interface is not offered it is dropped here.
std::unique_ptr<PortalShortcuts> PortalShortcuts::create(Events events) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  if (!portal_interface_version(bus, SHORTCUTS)) {
    g_object_unref(bus);
    return nullptr;
  }
  return std::unique_ptr<PortalShortcuts>(new PortalShortcuts(bus, std::move(events)));
}

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, Events events)
    : bus_(bus), events_(std::move(events)), requests_(bus) {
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

// The watch and the subscription hold a bare `this`, so they go first. The session is closed while
// bus_ is still referenced; requests_ is destroyed after this body and works on its own reference.
PortalShortcuts::~PortalShortcuts() {
  g_bus_unwatch_name(name_watch_);
  g_dbus_connection_signal_unsubscribe(bus_, signal_subscription_);
  if (!session_.empty()) close_portal_session(bus_, session_);
  g_object_unref(bus_);
}

void PortalShortcuts::register_then_create_session() {
  if (session_pending_ || !session_.empty()) return;
  // Stays set through the answers to both Register and CreateSession, so only one chain runs at a
  // time.
  session_pending_ = true;
  // A portal without the registry (before 1.19.3) refuses the call as an
  // unknown interface; one that knows the connection already refuses a
  // second registration. Either way the session is asked for next, and its
  // answer tells whether the portal serves the program.
  g_dbus_connection_call(
      bus_, PORTAL, PORTAL_PATH, REGISTRY, "Register",
      g_variant_new("(sa{sv})", std::string(APP_IDENTIFIER).c_str(), nullptr), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, requests_.cancellable(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<RegisterData> call(static_cast<RegisterData*>(data));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (answer != nullptr) g_variant_unref(answer);
        // Cancelled means requests_ is being destroyed and `self` with it, so this has to be known
        // before `self` is read below.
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
  requests_.forget_all();
  // The answer that would clear this was just forgotten; left set, it would make
  // register_then_create_session() return early for the next portal.
  session_pending_ = false;
  if (session_.empty() && !bound_trigger_) return;  // nothing was bound
  session_.clear();
  bound_preferred_.reset();
  bound_trigger_.reset();
  if (events_.status_changed) events_.status_changed(status());
}

void PortalShortcuts::create_session() {
  session_pending_ = true;
  const std::string token = requests_.new_token();
  requests_.request(
      SHORTCUTS, "CreateSession", g_variant_new("(@a{sv})", requests_.session_options(token)),
      token, [this](guint32 response, GVariant* results, const std::string& refusal) {
        session_pending_ = false;
        // Success without a handle also counts as a refusal: with code 0 and no refusal text,
        // refused() reports "the request failed".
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
  // Two quick calls take 1 and 2; when the answer to 1 comes in, the counter stands at 2 and that
  // answer is ignored.
  const unsigned generation = ++bind_generation_;
  // Until the desktop accepts this bind, add() must not take a trigger as bound already.
  bound_preferred_.reset();
  const std::string token = requests_.new_token();
  GVariantBuilder shortcut;
  g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&shortcut, "{sv}", "description",
                        g_variant_new_string(SHORTCUT_DESCRIPTION));
  g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                        g_variant_new_string(wanted_trigger_->c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  // Adding a builder by its address ends it and takes its contents, so it needs no clearing
  // afterwards; the outer ones are used up the same way in the call below.
  g_variant_builder_add(&shortcuts, "(sa{sv})", SHORTCUT_ID, &shortcut);
  GVariantBuilder options;
  init_request_options(options, token);
  requests_.request(
      SHORTCUTS, "BindShortcuts",
      g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token,
      [this, generation](guint32 response, GVariant* results, const std::string& refusal) {
        if (generation != bind_generation_) return;
        GVariant* bound = nullptr;
        if (response == 0 && results != nullptr &&
            (bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")))) {
          // Still the trigger this bind sent: an add() with another one meanwhile would have
          // called bind() and raised the generation.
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
  // A list without this shortcut's id leaves the trigger unset, and the status then reports none.
  bound_trigger_.reset();
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* properties = nullptr;
  // `id` is borrowed from the list, while `properties` is a new reference to drop on each round.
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
  // Both conversions come before a change of state, so text that is refused leaves the earlier
  // accelerator as it was.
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
  // After add("B"), a late remove("A") changes nothing; the texts must match exactly.
  if (accelerator == wanted_accelerator_) armed_ = false;
}

ShortcutStatus PortalShortcuts::status() const {
  return ShortcutStatus{ShortcutServiceKind::portal, bound_trigger_, failure_};
}

void PortalShortcuts::on_signal(const char* name, GVariant* parameters) {
  const std::string_view signal = name;
  if (signal == "ShortcutsChanged") {
    // g_variant_get needs a value of the type its format names, so a signal of another shape is
    // dropped first.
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
