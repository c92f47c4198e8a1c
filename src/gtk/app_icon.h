// The product image embedded in the program (1024 × 1024 RGBA PNG): the
// windows' icon and the tray icon.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

namespace vantle {

// A new reference, or null when the image is missing or cannot be decoded.
GdkPixbuf* load_app_icon();

// Copies of the image at the sizes window managers show, 16 to 128 pixels
// and never larger than the image, for gtk_window_set_default_icon_list. A
// window manager reads a window's icon each time it maps the window: the
// whole image is a 4 MiB property to fetch and scale on every show of the
// overlay. Free with g_list_free_full(list, g_object_unref); null for null.
GList* window_icon_list(GdkPixbuf* icon);

// Writes the image as <runtime dir>/app.vantle/icons/<name>.png, for
// services that take an icon by name and folder; returns the folder.
std::optional<std::string> export_app_icon(GdkPixbuf* icon, const std::string& name);

}  // namespace vantle
