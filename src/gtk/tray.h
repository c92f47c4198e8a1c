// The notification-area icon with its menu. The StatusNotifierItem library
// (libayatana-appindicator3, else libappindicator3) is opened at run time;
// without either, an XEmbed status icon carries the same menu.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

namespace vantle {

class Tray {
 public:
  // `chosen` receives the id of a clicked entry, on the main thread.
  static std::expected<std::unique_ptr<Tray>, std::string> create(
      const std::vector<TrayEntry>& entries, GdkPixbuf* icon,
      std::function<void(std::string_view)> chosen);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

 private:
  Tray() = default;
  bool attach_indicator(GdkPixbuf* icon);
  void attach_status_icon(GdkPixbuf* icon);

  struct Entry {
    Tray* tray;
    std::string id;
  };

  std::function<void(std::string_view)> chosen_;
  std::vector<std::unique_ptr<Entry>> entries_;
  GtkMenu* menu_ = nullptr;
  GObject* indicator_ = nullptr;
  GtkStatusIcon* status_icon_ = nullptr;
};

}  // namespace vantle
