// Hands a start's request to the program already running in the session
// over the session bus alone: no GTK, no display connection, so a key bound
// to `vantle --toggle` costs one process start and one D-Bus call. The
// running program takes it as one of its application actions
// (org.freedesktop.Application.ActivateAction), with the launcher's startup
// id and activation token as platform data, as GApplication forwards them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/launch_request.h"

namespace vantle {

enum class Handover {
  delivered,
  // Nobody owns the application id on the bus.
  nobody_running,
  // No bus, or the running program did not answer: the ordinary start
  // decides what to do.
  not_delivered,
};

// The action of the running program that carries the request.
std::string_view action_name(LaunchRequest request);
std::optional<LaunchRequest> request_of_action(std::string_view name);

// The platform data key of the Wayland launcher's activation token
// (GApplication carries only the X11 startup id under its own key).
inline constexpr const char* ACTIVATION_TOKEN_KEY = "activation-token";

// What the launcher gave this start so that the window it causes may take
// the focus; empty when it gave nothing.
struct LauncherIds {
  // X11 startup notification (DESKTOP_STARTUP_ID).
  std::string startup_id;
  // Wayland activation (XDG_ACTIVATION_TOKEN).
  std::string activation_token;
};

// Read before GTK is touched: creating a GtkApplication takes
// DESKTOP_STARTUP_ID out of the environment.
LauncherIds launcher_ids_of_environment();

Handover hand_over_request(LaunchRequest request, const LauncherIds& launcher);

}  // namespace vantle
