/*
 * Loads the embedded icon, scales it into window icons and saves it as a PNG in the runtime
 * directory; a null icon yields null or nullopt, so a failed load needs no check in between.
 */
#include "gtk/app_icon.h"

#include <glib/gstdio.h>

#include <algorithm>

#include "core/paths.h"

namespace vantle {

GdkPixbuf* load_app_icon() {
  return gdk_pixbuf_new_from_resource("/app/icons/vantle.png", nullptr);
}

GList* window_icon_list(GdkPixbuf* icon) {
  if (icon == nullptr) return nullptr;
  const int width = gdk_pixbuf_get_width(icon);
  const int height = gdk_pixbuf_get_height(icon);
  const int longest = std::max(width, height);
  GList* list = nullptr;
  for (const int size : {16, 32, 48, 64, 128}) {
    if (size > longest) break;
    // The longer side becomes size and the other follows: 1024 x 512 gives 16 x 8. The short side
    // of a very thin image would round to 0, hence the minimum of 1.
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(icon, std::max(1, width * size / longest),
                                std::max(1, height * size / longest), GDK_INTERP_BILINEAR);
    if (scaled != nullptr) list = g_list_append(list, scaled);
  }
  // Smaller than the smallest size: as it is.
  if (list == nullptr) list = g_list_append(list, g_object_ref(icon));
  return list;
}

std::optional<std::string> export_app_icon(GdkPixbuf* icon, const std::string& name) {
  if (icon == nullptr) return std::nullopt;
  const std::filesystem::path dir = icon_export_directory(g_get_user_runtime_dir());
  // An existing directory counts as success, so exporting the same name again replaces its file.
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return std::nullopt;
  const std::filesystem::path file = dir / (name + ".png");
  if (!gdk_pixbuf_save(icon, file.c_str(), "png", nullptr, nullptr)) return std::nullopt;
  return dir.string();
}

}  // namespace vantle
