// The product image embedded in the program (1024 × 1024 RGBA PNG): the
// windows' icon and the tray icon.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <optional>
#include <string>

namespace vantle {

// A new reference, or null when the image is missing or cannot be decoded.
GdkPixbuf* load_app_icon();

// Writes the image as <runtime dir>/app.vantle/icons/<name>.png, for
// services that take an icon by name and folder; returns the folder.
std::optional<std::string> export_app_icon(GdkPixbuf* icon, const std::string& name);

}  // namespace vantle
