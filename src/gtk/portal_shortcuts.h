// The global shortcut service on a Wayland session: the XDG desktop
// portal's GlobalShortcuts. One portal session for the program's life holds
// one shortcut, "toggle"; the user's accelerator is only its preferred
// trigger, and the desktop decides (and may ask the user) which keys it
// binds. Activated and Deactivated become presses and releases, with the
// activation token the desktop hands over so the overlay may take the focus.
// Everything runs on the main thread; answers come back on the GLib loop.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gtk/portal_requests.h"
#include "host/shortcut_service.h"

namespace vantle {

class PortalShortcuts final : public ShortcutService {
 public:
  struct Events {
    std::function<void(const ShortcutActivation&)> activation;
    // The bound trigger changed (a bind was answered, or the user changed
    // it in the desktop's settings).
    std::function<void(const ShortcutStatus&)> status_changed;
  };

  // Null when no portal on the session bus offers GlobalShortcuts. Asks the
  // bus once, waiting at most a few seconds for the portal to start.
  static std::unique_ptr<PortalShortcuts> create(Events events);
  ~PortalShortcuts() override;
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // Asks the desktop to bind the shortcut with this preferred trigger; false
  // only when the text has no form the portal understands. The desktop's
  // answer arrives later as a status change.
  bool add(std::string_view accelerator) override;
  // Activations are ignored until the next `add`: the portal cannot unbind.
  void remove(std::string_view accelerator) override;
  ShortcutStatus status() const override;

 private:
  PortalShortcuts(GDBusConnection* bus, Events events);
  // Registers the program's app id with the portal, then asks for the
  // session; once for each portal that appears on the bus.
  void register_then_create_session();
  void portal_gone();
  void create_session();
  void bind();
  // Nothing is bound: says why to whoever follows the status.
  void refused(guint32 response, const std::string& refusal);
  void take_shortcuts(GVariant* shortcuts);
  void on_signal(const char* name, GVariant* parameters);

  GDBusConnection* bus_;
  Events events_;
  PortalRequests requests_;
  // The portal session's object path, once created.
  std::string session_;
  bool session_pending_ = false;
  // The preferred trigger to bind, and whether presses count.
  std::optional<std::string> wanted_trigger_;
  std::string wanted_accelerator_;
  bool armed_ = false;
  // Only the answer to the latest bind is taken.
  unsigned bind_generation_ = 0;
  // The preferred trigger of the bind the desktop accepted, and the trigger
  // it reports for it.
  std::optional<std::string> bound_preferred_;
  std::optional<std::string> bound_trigger_;
  // Why the portal's last answer refused the session or the bind.
  std::optional<std::string> failure_;
  guint signal_subscription_ = 0;
  guint name_watch_ = 0;
  // Counts the portals that went away, so an answer of an earlier one is
  // not taken for the current one's.
  unsigned portals_ = 0;
};

}  // namespace vantle
