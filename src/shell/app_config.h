// The application's static configuration: identity, the three windows, and
// the set of host operations a page may ask for.
#pragma once

#include <optional>
#include <string_view>

#include "host/host.h"
#include "host/window_labels.h"

namespace vantle {

inline constexpr std::string_view PRODUCT_NAME = "Vantle";
inline constexpr std::string_view PRODUCT_VERSION = VANTLE_VERSION;

// The configured windows, as created at start-up ("main") or on demand.
WindowConfig main_window_config();
WindowConfig settings_window_config();
WindowConfig terms_window_config();
// The shorter set used when the overlay must be created again at run time.
WindowConfig overlay_recreation_config();

// What a page may ask of the host for its own window and the services.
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
  window_set_position,
  window_set_decorations,
  window_set_always_on_top,
  window_create,
  clipboard_write_text,
  clipboard_read_text,
  open_url,
  autostart_enable,
  autostart_disable,
  autostart_is_enabled,
  app_version,
};

std::optional<PageOperation> page_operation_from_name(std::string_view name);
bool is_page_operation_granted(PageOperation operation);

// Only web, mail and telephone addresses are handed to the URL opener.
bool is_openable_url(std::string_view url);

}  // namespace vantle
