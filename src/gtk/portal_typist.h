// Typing into native Wayland windows through the XDG desktop portal's
// RemoteDesktop (GNOME, KDE Plasma): a keyboard-only remote desktop session
// for each request, whose keys are keysyms, so the desktop maps them onto
// the user's layout itself. The desktop asks the user the first time; where
// its portal can persist the leave (version 2 on), the restore token it
// hands back is kept in a file of the user's alone and replaced after each
// use, as each token works once.
//
// As on the virtual keyboard, the window that gets the keys cannot be seen:
// typing starts once the overlay has gone and none of our windows has the
// focus, and stops as soon as one of ours takes it back.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gtk/portal_requests.h"
#include "gtk/typists.h"

namespace vantle {

class PortalTypist final : public Typist {
 public:
  // Null unless the session bus's portal offers RemoteDesktop with a
  // keyboard. The restore token lives in `permission_file`.
  static std::unique_ptr<PortalTypist> create(std::filesystem::path permission_file);
  ~PortalTypist() override;
  PortalTypist(const PortalTypist&) = delete;
  PortalTypist& operator=(const PortalTypist&) = delete;

  void remember_target() override {}
  void type(TypingRequest request, TypingDone done) override;

  struct Run;

 private:
  PortalTypist(GDBusConnection* bus, guint32 version, std::filesystem::path permission_file);
  // The session, one request after another: create, select the keyboard,
  // start (where the desktop may ask the user).
  void create_session();
  void select_keyboard();
  void start();
  // Keeps the token the desktop handed back, or forgets the spent one.
  void keep_restore_token(GVariant* results);
  void session_failed(guint32 response, const std::string& refusal);
  void on_session_closed(const char* session);
  void send_key(guint32 keysym, bool pressed);
  bool step();
  bool finish(TypingStop stop, std::string detail = {});

  GDBusConnection* bus_;
  guint32 version_;
  std::filesystem::path permission_file_;
  PortalRequests requests_;
  guint closed_subscription_ = 0;
  std::unique_ptr<Run> run_;
  unsigned timer_ = 0;
};

}  // namespace vantle
