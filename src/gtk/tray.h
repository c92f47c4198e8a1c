// The notification-area icon with its menu. The StatusNotifierItem library
// (libayatana-appindicator3, else libappindicator3) is opened at run time;
// without either, an XEmbed status icon carries the same menu.
//
// The library starts two session-bus requests when an indicator is made: a
// watch of the StatusNotifierWatcher's name and its own connection. Both
// complete on GLib's worker threads in either order; when the watcher is
// seen before the connection has been stored, the library asks for the
// watcher's proxy with no connection (GLib-GIO-CRITICAL "g_dbus_proxy_new:
// assertion 'G_IS_DBUS_CONNECTION'") and never registers the item. So the
// tray watches the watcher too, and an indicator that has not reported
// itself connected a few seconds after the watcher is there is made anew,
// under an id of its own (the lost one keeps its object path).
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace vantle {

class Tray {
 public:
  // The library's functions, resolved at run time.
  struct IndicatorApi;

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
  bool make_indicator();
  void release_indicator();
  void watch_for_watcher();
  void arm_registration_check();
  void check_registration();
  void attach_status_icon(GdkPixbuf* icon);

  struct Entry {
    Tray* tray;
    std::string id;
  };

  std::function<void(std::string_view)> chosen_;
  std::vector<std::unique_ptr<Entry>> entries_;
  GtkMenu* menu_ = nullptr;
  std::unique_ptr<IndicatorApi> api_;
  GObject* indicator_ = nullptr;
  bool indicator_connected_ = false;
  int indicator_attempts_ = 0;
  std::optional<std::string> icon_dir_;
  guint watcher_watch_ = 0;
  guint registration_check_ = 0;
  GtkStatusIcon* status_icon_ = nullptr;
};

}  // namespace vantle
