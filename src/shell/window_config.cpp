/*
 * Builds the descriptions from which the host creates windows. Each function fills in fixed sizes
 * and flags and passes them through one helper; no window is created here and no state is kept, so
 * repeated calls give equal values. Flags that an initializer leaves out take the defaults
 * declared in WindowFlags.
 */
#include "shell/window_config.h"

#include "core/identity.h"

namespace vantle {
namespace {

WindowConfig window(std::string_view label, std::string_view page, std::string_view title,
                    int width, int height, WindowFlags flags) {
  // Positional, so the arguments must follow the member order of WindowConfig; swapping width and
  // height would still compile.
  return WindowConfig{
      std::string(label), std::string(page), std::string(title), width, height, flags};
}

}  // namespace

WindowConfig main_window_config() {
  return window(MAIN_WINDOW, "index.html", PRODUCT_NAME, 624, 277,
                WindowFlags{.visible = true,
                            .focus = true,
                            .resizable = false,
                            .decorations = false,
                            .transparent = true,
                            .always_on_top = true,
                            .center = true,
                            .skip_taskbar = false});
}

WindowConfig settings_window_config() {
  return window(SETTINGS_WINDOW, "settings.html", "Settings", 560, 556,
                WindowFlags{.visible = true,
                            .focus = true,
                            .resizable = false,
                            .decorations = true,
                            .transparent = false,
                            .always_on_top = false,
                            .center = false});
}

WindowConfig terms_window_config() {
  return window(TERMS_WINDOW, "terms.html", "Terms & License", 560, 520,
                WindowFlags{.visible = true,
                            .focus = true,
                            .resizable = false,
                            .decorations = true,
                            .transparent = false,
                            .always_on_top = true,
                            .center = true});
}

// Label, page, title and size repeat main_window_config, and the window code finds the overlay by
// that label, so change both together. Focus and the taskbar flag are left to their defaults here.
WindowConfig overlay_recreation_config() {
  // Created hidden: the show sequence that needed it shows it at once.
  return window(MAIN_WINDOW, "index.html", PRODUCT_NAME, 624, 277,
                WindowFlags{.visible = false,
                            .resizable = false,
                            .decorations = false,
                            .transparent = true,
                            .always_on_top = true,
                            .center = true});
}

}  // namespace vantle
