// Requests to the XDG desktop portal: a method that returns a request object
// at once and answers later through that object's Response signal, with a
// response code (0 done, 1 declined by the user, 2 failed) and results.
// Everything runs on the main thread; answers come back on the GLib loop.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vantle {

inline constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
inline constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
inline constexpr const char* PORTAL_SESSION = "org.freedesktop.portal.Session";
// A portal that is not running yet is started by the bus; it answers well
// within this on a desktop, and not at all on a session without one.
inline constexpr int PORTAL_PROBE_TIMEOUT_MS = 5000;

// The version of one of the portal's interfaces; nullopt when the portal
// does not offer it.
std::optional<guint32> portal_interface_version(GDBusConnection* bus, const char* interface);

// A text or object path kept in a portal's results.
std::optional<std::string> lookup_text(GVariant* dictionary, const char* key);

// A request's options, with its "handle_token", open for more entries.
void init_request_options(GVariantBuilder& options, const std::string& token);

// Closes a portal session, answered or not.
void close_portal_session(GDBusConnection* bus, const std::string& session);

class PortalRequests {
 public:
  // The response code and results; a call refused outright answers 2 with
  // no results and the refusal's text.
  using Answer =
      std::function<void(guint32 response, GVariant* results, const std::string& refusal)>;

  // Keeps a reference to `bus`.
  explicit PortalRequests(GDBusConnection* bus);
  // Answers still to come are dropped, and calls in flight cancelled.
  ~PortalRequests();
  PortalRequests(const PortalRequests&) = delete;
  PortalRequests& operator=(const PortalRequests&) = delete;

  // A token for a request's or a session's handle, unique in this program.
  std::string new_token();
  // The options of a CreateSession request with `token`: that token and a
  // new one for the session's handle.
  GVariant* session_options(const std::string& token);
  // Calls `method` of `interface`; `parameters` (floating) carry `token` as
  // their options' "handle_token". `answer` is told once, unless the
  // portal goes away first (forget_all) or this is destroyed.
  void request(const char* interface, const char* method, GVariant* parameters,
               const std::string& token, Answer answer);
  // The portal went away: whatever it was asked is never answered.
  void forget_all();
  // Cancelled on destruction, for calls of the owner's own.
  GCancellable* cancellable() const { return cancellable_; }

 private:
  void answered(const std::string& path, guint32 response, GVariant* results,
                const std::string& refusal);

  GDBusConnection* bus_;
  GCancellable* cancellable_;
  // ":1.42" becomes "1_42", as the portal names its request objects.
  std::string sender_path_;
  unsigned tokens_ = 0;
  // Requests in flight by their request object's path: the subscription
  // to its Response and what to do with it.
  std::map<std::string, std::pair<guint, Answer>, std::less<>> answers_;
};

}  // namespace vantle
