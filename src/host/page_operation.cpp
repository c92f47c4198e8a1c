#include "host/page_operation.h"

#include <array>
#include <string>
#include <utility>

#include "core/text.h"

namespace vantle {

std::optional<PageOperation> page_operation_from_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, PageOperation>, 22> names{{
      {"window.hide", PageOperation::window_hide},
      {"window.show", PageOperation::window_show},
      {"window.setFocus", PageOperation::window_set_focus},
      {"window.close", PageOperation::window_close},
      {"window.setSize", PageOperation::window_set_size},
      {"window.startDragging", PageOperation::window_start_dragging},
      {"window.innerSize", PageOperation::window_inner_size},
      {"window.scaleFactor", PageOperation::window_scale_factor},
      {"window.isVisible", PageOperation::window_is_visible},
      {"window.isFocused", PageOperation::window_is_focused},
      {"window.setPosition", PageOperation::window_set_position},
      {"window.setDecorations", PageOperation::window_set_decorations},
      {"window.setAlwaysOnTop", PageOperation::window_set_always_on_top},
      {"window.create", PageOperation::window_create},
      {"clipboard.writeText", PageOperation::clipboard_write_text},
      {"clipboard.readText", PageOperation::clipboard_read_text},
      {"opener.openUrl", PageOperation::open_url},
      {"autostart.enable", PageOperation::autostart_enable},
      {"autostart.disable", PageOperation::autostart_disable},
      {"autostart.isEnabled", PageOperation::autostart_is_enabled},
      {"app.getVersion", PageOperation::app_version},
      {"app.isSandboxed", PageOperation::app_sandboxed},
  }};
  for (const auto& [text, operation] : names) {
    if (text == name) return operation;
  }
  return std::nullopt;
}

bool is_page_operation_granted(PageOperation operation) {
  switch (operation) {
    case PageOperation::window_set_position:
    case PageOperation::window_set_decorations:
    case PageOperation::window_set_always_on_top:
    case PageOperation::window_create:
    case PageOperation::clipboard_read_text:
      return false;
    default:
      return true;
  }
}

std::string url_to_open(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || ascii_lower(url.substr(0, colon)) != "mailto") {
    return std::string(url);
  }
  return std::string(url.substr(0, url.find_first_of("?#")));
}

bool is_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace vantle
