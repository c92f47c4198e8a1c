/*
 * Chooses the way to type for this session and holds the helpers typists share: a repeating timer
 * and checks on our own windows. Because it cannot see the target on Wayland, OverlayLeaving
 * infers from our windows alone when typing may begin.
 */
#include "gtk/typists.h"

#include <gtk/gtk.h>

#include <utility>

#include "core/paths.h"
#include "gtk/portal_typist.h"
#include "gtk/shortcut_services.h"
#include "gtk/wayland_typist.h"
#include "gtk/x11_typist.h"

namespace vantle {
namespace {

class NoTypist final : public Typist {
 public:
  void remember_target() override {}
  void type(TypingRequest, TypingDone done) override {
    done(TypingOutcome{TypingStop::unsupported});
  }
};

}  // namespace

// A Wayland session without portal or virtual keyboard gets NoTypist; X11 is not tried there.
std::unique_ptr<Typist> choose_typist() {
  if (is_wayland_session()) {
    // The desktop's portal where it offers typing (GNOME, KDE Plasma); the
    // virtual keyboard where the compositor offers that (wlroots).
    if (auto typist = PortalTypist::create(typing_permission_path(g_get_user_state_dir()))) {
      return typist;
    }
    if (auto typist = WaylandTypist::create()) return typist;
  } else if (auto typist = X11Typist::create()) {
    return typist;
  }
  return std::make_unique<NoTypist>();
}

bool one_of_ours_is_mapped() {
  GList* toplevels = gtk_window_list_toplevels();
  bool mapped = false;
  for (GList* entry = toplevels; entry != nullptr; entry = entry->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(entry->data))) mapped = true;
  }
  g_list_free(toplevels);
  return mapped;
}

// The source owns the Ticks and frees them however it ends, including early removal by the owner.
// `timer` is kept by reference, so it must outlive the source.
void tick_until_done(unsigned interval_ms, unsigned& timer, std::function<bool()> step) {
  struct Ticks {
    unsigned& timer;
    std::function<bool()> step;
  };
  timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval_ms,
      [](gpointer data) -> gboolean {
        auto* ticks = static_cast<Ticks*>(data);
        if (ticks->step()) return G_SOURCE_CONTINUE;
        ticks->timer = 0;
        return G_SOURCE_REMOVE;
      },
      new Ticks{timer, std::move(step)}, [](gpointer data) { delete static_cast<Ticks*>(data); });
}

bool one_of_ours_is_active() {
  GList* toplevels = gtk_window_list_toplevels();
  bool active = false;
  for (GList* entry = toplevels; entry != nullptr; entry = entry->next) {
    GtkWindow* window = GTK_WINDOW(entry->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window)) active = true;
  }
  g_list_free(toplevels);
  return active;
}

// Windows last seen at 1.2 s after the request: `left` as soon as none is active, `not_back` if
// one still is after 1.7 s. Past 1.5 s a mapped window no longer holds things up, and focus alone
// decides.
OverlayLeaving::State OverlayLeaving::check(std::int64_t now) {
  if (one_of_ours_is_mapped() && now - requested_ < HIDE_WAIT_US) {
    shown_ = now;
    return State::waiting;
  }
  if (!one_of_ours_is_active()) return State::left;
  return now - shown_ > FOCUS_WAIT_US ? State::not_back : State::waiting;
}

}  // namespace vantle
