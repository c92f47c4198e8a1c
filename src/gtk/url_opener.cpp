#include "gtk/url_opener.h"

#include <gio/gio.h>

#include "host/page_operation.h"

namespace vantle {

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
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    std::string message = error != nullptr ? error->message : "no application opens this address";
    g_clear_error(&error);
    return std::unexpected("Failed to open URL: " + message);
  }
  return {};
}

}  // namespace vantle
