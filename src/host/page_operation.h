// What a page may ask of the host directly, for its own window and the
// desktop services, without going through a command: the operations
// granted, by name (a name not listed is refused); and which addresses the
// URL opener may be handed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantle {

enum class PageOperation {
  window_hide,
  window_show,
  window_set_focus,
  window_close,
  window_set_size,
  window_start_dragging,
  window_inner_size,
  window_scale_factor,
  window_is_visible,
  window_is_focused,
  clipboard_write_text,
  open_url,
  autostart_enable,
  autostart_disable,
  autostart_is_enabled,
  app_version,
  app_sandboxed,
};

// The granted operation of that name; none for every other name.
std::optional<PageOperation> granted_page_operation(std::string_view name);

// Only web, mail and telephone addresses are handed to the URL opener.
bool is_openable_url(std::string_view url);

// What the URL opener is given for `url`: a mail address loses its query and
// fragment, so fields like attach= from a shared item never reach the mail
// program; any other address is kept as it is.
std::string url_to_open(std::string_view url);

}  // namespace vantle
