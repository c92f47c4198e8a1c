#include "gtk/url_opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstring>

#include "core/process_hardening.h"
#include "host/page_operation.h"

namespace vantle {
namespace {

// In the browser's process before it starts: the user's own core limit,
// not the one this program lowered for itself.
void as_the_users_program(gpointer) { restore_users_core_limit(); }

// Starts the default handler of the address's scheme as a child of ours,
// with the user's limits. False when that handler is not a program we
// start (none, or one the desktop starts over D-Bus).
bool launch_handler(const std::string& text, GError** error) {
  const char* scheme_end = std::strchr(text.c_str(), ':');
  if (scheme_end == nullptr) return false;
  const std::string scheme(text.c_str(), scheme_end);
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  if (handler == nullptr) return false;
  bool handled = false;
  if (G_IS_DESKTOP_APP_INFO(handler)) {
    GList uris{const_cast<char*>(text.c_str()), nullptr, nullptr};
    g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(handler), &uris, nullptr,
                                              G_SPAWN_SEARCH_PATH, as_the_users_program, nullptr,
                                              nullptr, nullptr, error);
    handled = true;
  }
  g_object_unref(handler);
  return handled;
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url) {
  const std::string text = url_to_open(url);
  // A NUL or a control character would make the handler see another address.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return std::unexpected(std::string("URL not allowed"));
  }
  if (!is_openable_url(text) || !g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return std::unexpected(std::string("URL not allowed"));
  }
  GError* error = nullptr;
  bool launched = false;
  if (launch_handler(text, &error)) {
    launched = error == nullptr;
  } else {
    launched = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error) != FALSE;
  }
  if (!launched) {
    std::string message = error != nullptr ? error->message : "no application opens this address";
    g_clear_error(&error);
    return std::unexpected("Failed to open URL: " + message);
  }
  return {};
}

}  // namespace vantle
