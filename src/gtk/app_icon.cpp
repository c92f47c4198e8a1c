#include "gtk/app_icon.h"

#include <glib/gstdio.h>

#include "settings/preferences_path.h"

namespace vantle {

GdkPixbuf* load_app_icon() {
  return gdk_pixbuf_new_from_resource("/app/icons/vantle.png", nullptr);
}

std::optional<std::string> export_app_icon(GdkPixbuf* icon, const std::string& name) {
  if (icon == nullptr) return std::nullopt;
  const std::string id(APP_IDENTIFIER);
  gchar* dir = g_build_filename(g_get_user_runtime_dir(), id.c_str(), "icons", nullptr);
  std::optional<std::string> result;
  if (g_mkdir_with_parents(dir, 0700) == 0) {
    const std::string file_name = name + ".png";
    gchar* file = g_build_filename(dir, file_name.c_str(), nullptr);
    if (gdk_pixbuf_save(icon, file, "png", nullptr, nullptr)) result = std::string(dir);
    g_free(file);
  }
  g_free(dir);
  return result;
}

}  // namespace vantle
