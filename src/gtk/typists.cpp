#include "gtk/typists.h"

#include <gtk/gtk.h>

#include <utility>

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

std::unique_ptr<Typist> choose_typist() {
  if (is_wayland_session()) {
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

}  // namespace vantle
