// Tells the application when the user's screen locks or the machine is
// about to sleep, so an unlocked vault does not outlast the user's absence:
// ActiveChanged(true) of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
// on the session bus, and on the system bus logind's Lock of the session
// this process runs in and PrepareForSleep(true). Subscribed only while
// watching; a bus or a session that cannot be found is simply not watched.
// Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantle {

class ScreenLockWatch {
 public:
  explicit ScreenLockWatch(std::function<void()> on_lock);
  ~ScreenLockWatch();
  ScreenLockWatch(const ScreenLockWatch&) = delete;
  ScreenLockWatch& operator=(const ScreenLockWatch&) = delete;

  void set_watching(bool watching);

 private:
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };
  void subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                 const char* member, const char* path, bool needs_true);
  void subscribe_system(GDBusConnection* system);
  void subscribe_session_lock(GDBusConnection* system, const char* session_path);
  void unsubscribe_all();
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data);

  std::function<void()> on_lock_;
  std::vector<Subscription> subscriptions_;
  // Answers of the asynchronous system bus look-ups check this before
  // acting: the watch may have stopped, or this object gone, meanwhile.
  std::shared_ptr<ScreenLockWatch*> self_;
  unsigned generation_ = 0;
};

}  // namespace vantle
