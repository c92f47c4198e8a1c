/*
 * Looks up page operation names in a constant table, by exact and case-sensitive match, and judges
 * addresses for the URL opener by the text before their first colon. That scheme is lowered before
 * comparing, so `MAILTO:` counts as mailto. The functions keep no state and carry out no operation
 * themselves.
 */
#include "host/page_operation.h"

#include <array>
#include <string>
#include <utility>

#include "core/text.h"

namespace vantle {

// The array size must equal the number of rows: a spare slot would hold an empty name paired with
// the first enumerator, and so grant window_hide to an empty name.
std::optional<PageOperation> granted_page_operation(std::string_view name) {
  // The grants: what is not here, a page may not do.
  static constexpr std::array<std::pair<std::string_view, PageOperation>, 17> granted{{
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
      {"clipboard.writeText", PageOperation::clipboard_write_text},
      {"opener.openUrl", PageOperation::open_url},
      {"autostart.enable", PageOperation::autostart_enable},
      {"autostart.disable", PageOperation::autostart_disable},
      {"autostart.isEnabled", PageOperation::autostart_is_enabled},
      {"app.getVersion", PageOperation::app_version},
      {"app.isSandboxed", PageOperation::app_sandboxed},
  }};
  for (const auto& [text, operation] : granted) {
    if (text == name) return operation;
  }
  return std::nullopt;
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
  // An address without a colon has no scheme, so relative paths are refused.
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace vantle
