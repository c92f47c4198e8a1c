// Tells the application when the user's screen locks or the machine is
// about to sleep, so an unlocked vault does not outlast the user's absence:
// ActiveChanged(true) of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
// on the session bus, and on the system bus logind's PrepareForSleep(true)
// and, for the user's session, its Lock signal and its LockedHint property
// turning true (what most lock screens set, whether or not anyone asked
// logind to lock). The session is the one this process runs in or, when it
// was started outside any (a user service, a terminal multiplexer), the
// user's graphical session as logind names it (User.Display). Subscribed
// only while watching; a bus or a session that cannot be found is simply
// not watched. Main thread only.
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
  // When a signal counts: always, when its one argument is true, or when it
  // reports LockedHint turned true.
  enum class Trigger { any, true_argument, locked_hint };
  // What a signal's handler needs: when the signal counts, and whom to tell.
  struct Handler {
    Trigger trigger;
    std::function<void()>* on_lock;
  };
  void subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                 const char* member, const char* path, const char* arg0, Trigger trigger);
  void subscribe_system(GDBusConnection* system);
  void find_display_session(GDBusConnection* system);
  void subscribe_session_lock(GDBusConnection* system, const char* session_path);
  // Asks logind on the system bus; `answer` gets the reply, or nullptr when
  // there is none, and only while this watch still serves the generation
  // it was asked for.
  void ask_logind(GDBusConnection* system, const char* path, const char* interface,
                  const char* method, GVariant* parameters, const GVariantType* reply_type,
                  std::function<void(GDBusConnection*, GVariant*)> answer);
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
