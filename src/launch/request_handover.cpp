/*
 * Passes a launch request to the running program as a D-Bus action call and sorts the outcome into
 * the three Handover results. One table ties requests to action names in both directions, so
 * sender and receiver cannot drift apart. The launcher's ids come from the environment and travel
 * with the call when they are usable.
 */
#include "launch/request_handover.h"

#include <gio/gio.h>

#include <array>
#include <string>
#include <utility>

#include "core/identity.h"

namespace vantle {
namespace {

constexpr std::array<std::pair<LaunchRequest, std::string_view>, 4> ACTIONS{{
    {LaunchRequest::show, "show"},
    {LaunchRequest::toggle, "toggle"},
    {LaunchRequest::settings, "settings"},
    {LaunchRequest::quit, "quit"},
}};

// Where GApplication exports itself: the id with its dots as slashes.
std::string object_path_of(std::string_view id) {
  std::string path = "/";
  // "org.example.my-app" becomes "/org/example/my_app"; a D-Bus object path may not contain a
  // hyphen.
  for (char letter : id) path += letter == '.' ? '/' : letter == '-' ? '_' : letter;
  return path;
}

// GVariant strings must be valid UTF-8, so a malformed value counts as unset.
std::string usable(const char* value) {
  return value != nullptr && g_utf8_validate(value, -1, nullptr) ? value : "";
}

void add_launcher_id(GVariantBuilder* platform, const char* key, const std::string& value) {
  // An empty id leaves its key out rather than sending an empty text.
  if (!value.empty())
    g_variant_builder_add(platform, "{sv}", key, g_variant_new_string(value.c_str()));
}

}  // namespace

std::string_view action_name(LaunchRequest request) {
  for (const auto& [known, name] : ACTIONS) {
    if (known == request) return name;
  }
  // Only a value outside the table gets here.
  return "show";
}

std::optional<LaunchRequest> request_of_action(std::string_view name) {
  for (const auto& [request, known] : ACTIONS) {
    if (known == name) return request;
  }
  return std::nullopt;
}

LauncherIds launcher_ids_of_environment() {
  return LauncherIds{usable(g_getenv("DESKTOP_STARTUP_ID")),
                     usable(g_getenv("XDG_ACTIVATION_TOKEN"))};
}

Handover hand_over_request(LaunchRequest request, const LauncherIds& launcher) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return Handover::not_delivered;
  GVariantBuilder platform;
  g_variant_builder_init(&platform, G_VARIANT_TYPE_VARDICT);
  add_launcher_id(&platform, "desktop-startup-id", launcher.startup_id);
  add_launcher_id(&platform, ACTIVATION_TOKEN_KEY, launcher.activation_token);
  const std::string id(APP_IDENTIFIER);
  const std::string name(action_name(request));
  // `g_variant_new` ends the `platform` builder and the call takes over the floating tuple, so
  // neither is freed here.
  GError* error = nullptr;
  // Not auto-started: when nobody runs, this start becomes the program.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, id.c_str(), object_path_of(id).c_str(), "org.freedesktop.Application", "ActivateAction",
      g_variant_new("(s@ava{sv})", name.c_str(),
                    g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0), &platform),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
  Handover result = Handover::delivered;
  if (answer != nullptr) {
    g_variant_unref(answer);
  } else {
    // Either error means the id has no owner. Others, such as a timeout, give not_delivered, and
    // the launcher tells them apart: a quit request ends with status 0 only when nobody runs.
    const bool nobody = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    result = nobody ? Handover::nobody_running : Handover::not_delivered;
    g_error_free(error);
  }
  g_object_unref(bus);
  return result;
}

}  // namespace vantle
