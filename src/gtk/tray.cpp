/*
 * Builds the tray menu once and shows it through an indicator from a library loaded at run time,
 * or through a GtkStatusIcon when that cannot be set up. For the indicator, the tray waits for the
 * watcher's name on the session bus, then checks after a delay whether the indicator has connected
 * and replaces it if not, up to a fixed number. The callbacks hold raw pointers to the tray, so
 * the destructor removes the timer, the name watch and the signal handler before the members go.
 */
#include "gtk/tray.h"

#include <dlfcn.h>

#include <array>
#include <string>

#include "gtk/app_icon.h"
#include "gtk/library_symbol.h"

// GtkStatusIcon and its functions are deprecated in GTK 3; this silences the warnings down to the
// matching end.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace vantle {
namespace {

constexpr const char* INDICATOR_ID = "vantle";
constexpr const char* ICON_NAME = "vantle-tray";
constexpr int CATEGORY_APPLICATION_STATUS = 0;
constexpr int STATUS_PASSIVE = 0;
constexpr int STATUS_ACTIVE = 1;

}  // namespace

struct Tray::IndicatorApi {
  GObject* (*create)(const gchar*, const gchar*, int) = nullptr;
  void (*set_status)(GObject*, int) = nullptr;
  void (*set_icon_theme_path)(GObject*, const gchar*) = nullptr;
  void (*set_icon_full)(GObject*, const gchar*, const gchar*) = nullptr;
  void (*set_menu)(GObject*, GtkMenu*) = nullptr;
  void (*set_title)(GObject*, const gchar*) = nullptr;
};

namespace {

using IndicatorApi = Tray::IndicatorApi;

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
// How long an indicator has to report itself connected once the watcher is
// there, and how many indicators are made before the tray gives up.
constexpr guint REGISTRATION_WAIT_SEC = 3;
// Counts the first one too, so at most three replacements are made.
constexpr int MAX_INDICATORS = 4;

// The library stays loaded for the life of the process.
std::optional<IndicatorApi> open_indicator_library() {
  static constexpr std::array<const char*, 2> names{"libayatana-appindicator3.so.1",
                                                    "libappindicator3.so.1"};
  for (const char* name : names) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) continue;
    IndicatorApi api;
    if (resolve_symbol(library, "app_indicator_new", api.create) &&
        resolve_symbol(library, "app_indicator_set_status", api.set_status) &&
        resolve_symbol(library, "app_indicator_set_icon_theme_path", api.set_icon_theme_path) &&
        resolve_symbol(library, "app_indicator_set_icon_full", api.set_icon_full) &&
        resolve_symbol(library, "app_indicator_set_menu", api.set_menu) &&
        resolve_symbol(library, "app_indicator_set_title", api.set_title)) {
      return api;
    }
    // A library that lacks even one of the six functions is closed and the next name is tried, so
    // a returned table has no null entries.
    dlclose(library);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(
    const std::vector<TrayEntry>& entries, GdkPixbuf* icon,
    std::function<void(std::string_view)> chosen) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->chosen_ = std::move(chosen);
  tray->menu_ = GTK_MENU(gtk_menu_new());
  if (tray->menu_ == nullptr)
    return std::unexpected(std::string("the tray menu could not be created"));
  // A new menu has a floating reference; sinking it makes the tray an owner, and the destructor
  // releases it. The same menu can then serve each replacement indicator.
  g_object_ref_sink(tray->menu_);
  for (const auto& entry : entries) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    // Each link is allocated on its own, so the address given to the signal stays the same while
    // the vector grows.
    auto link = std::make_unique<Entry>(Entry{tray.get(), entry.id});
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                       auto* e = static_cast<Entry*>(data);
                       e->tray->chosen_(e->id);
                     }),
                     link.get());
    tray->entries_.push_back(std::move(link));
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
  }
  gtk_widget_show_all(GTK_WIDGET(tray->menu_));
  if (!tray->attach_indicator(icon)) tray->attach_status_icon(icon);
  return tray;
}

// False sends create to the status icon: no usable library, or no indicator from it. A connection
// that fails later does not lead there; it is handled by making new indicators.
bool Tray::attach_indicator(GdkPixbuf* icon) {
  auto api = open_indicator_library();
  if (!api) return false;
  api_ = std::make_unique<IndicatorApi>(*api);
  icon_dir_ = export_app_icon(icon, ICON_NAME);
  if (!make_indicator()) return false;
  watch_for_watcher();
  return true;
}

// An indicator that lost the race lives on (it holds itself), so it is cut
// off from this tray and hidden: were it to register later, its signal would
// reach a replaced or freed tray and its icon would be a second one.
void Tray::release_indicator() {
  if (indicator_ == nullptr) return;
  // Disconnected before the status changes, so nothing the old indicator emits from here on can
  // alter indicator_connected_, which by then describes its successor.
  g_signal_handlers_disconnect_by_data(indicator_, this);
  api_->set_status(indicator_, STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
}

bool Tray::make_indicator() {
  release_indicator();
  ++indicator_attempts_;
  indicator_connected_ = false;
  // The id names the item's object path. An indicator that lost the race
  // keeps a reference to itself and its path for good, so each new one
  // takes a path of its own.
  std::string id(INDICATOR_ID);
  // The ids run vantle, vantle_2, vantle_3, vantle_4.
  if (indicator_attempts_ > 1) {
    id += '_';
    id += std::to_string(indicator_attempts_);
  }
  indicator_ = api_->create(id.c_str(), icon_dir_ ? ICON_NAME : "", CATEGORY_APPLICATION_STATUS);
  if (indicator_ == nullptr) return false;
  g_signal_connect(indicator_, "connection-changed",
                   G_CALLBACK(+[](GObject*, gboolean connected, gpointer data) {
                     // Follows the latest report, so a connection that is lost again counts as not
                     // connected at the next check.
                     static_cast<Tray*>(data)->indicator_connected_ = connected != FALSE;
                   }),
                   this);
  if (icon_dir_) {
    api_->set_icon_theme_path(indicator_, icon_dir_->c_str());
    api_->set_icon_full(indicator_, ICON_NAME, "Vantle");
  }
  api_->set_title(indicator_, "Vantle");
  api_->set_menu(indicator_, menu_);
  // Activated last, once icon, title and menu are in place, so the item is not shown half set up.
  api_->set_status(indicator_, STATUS_ACTIVE);
  return true;
}

// The callback runs if the watcher is already there and again whenever it reappears, so a
// restarted watcher gets a fresh check.
void Tray::watch_for_watcher() {
  watcher_watch_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, WATCHER, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<Tray*>(data)->arm_registration_check();
      },
      nullptr, this, nullptr);
}

void Tray::arm_registration_check() {
  // Only one check is pending at a time; a watcher that reappears restarts the wait.
  if (registration_check_ != 0) g_source_remove(registration_check_);
  registration_check_ = g_timeout_add_seconds(
      REGISTRATION_WAIT_SEC,
      +[](gpointer data) -> gboolean {
        auto* tray = static_cast<Tray*>(data);
        // Cleared before the check, which may arm a new timer and store its id here; clearing
        // afterwards would lose that id, and the destructor could not remove the timer.
        tray->registration_check_ = 0;
        tray->check_registration();
        return G_SOURCE_REMOVE;
      },
      this);
}

// If no indicator connects, replacements come about 3, 6 and 9 seconds after the watcher appears,
// and the check at 12 seconds finds the limit reached and stops. If an indicator cannot be made,
// no further check is armed.
void Tray::check_registration() {
  if (indicator_connected_ || indicator_attempts_ >= MAX_INDICATORS) return;
  if (make_indicator()) arm_registration_check();
}

void Tray::attach_status_icon(GdkPixbuf* icon) {
  status_icon_ = icon != nullptr ? gtk_status_icon_new_from_pixbuf(icon) : gtk_status_icon_new();
  gtk_status_icon_set_title(status_icon_, "Vantle");
  auto popup = +[](GtkStatusIcon*, guint button, guint time, gpointer data) {
    auto* tray = static_cast<Tray*>(data);
    gtk_menu_popup(tray->menu_, nullptr, nullptr, gtk_status_icon_position_menu, tray->status_icon_,
                   button, time);
  };
  g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(popup), this);
  g_signal_connect(status_icon_, "activate", G_CALLBACK(+[](GtkStatusIcon* icon, gpointer data) {
                     auto* tray = static_cast<Tray*>(data);
                     // Activation carries no mouse button, hence 0; the time comes from the event
                     // being handled.
                     gtk_menu_popup(tray->menu_, nullptr, nullptr, gtk_status_icon_position_menu,
                                    icon, 0, gtk_get_current_event_time());
                   }),
                   this);
  gtk_status_icon_set_visible(status_icon_, TRUE);
}

Tray::~Tray() {
  if (registration_check_ != 0) g_source_remove(registration_check_);
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  // Needs api_ to hide the indicator, so it runs here, before the members are destroyed.
  release_indicator();
  if (status_icon_ != nullptr) g_object_unref(status_icon_);
  if (menu_ != nullptr) g_object_unref(menu_);
}

}  // namespace vantle

G_GNUC_END_IGNORE_DEPRECATIONS
