// The global shortcut service on X11: passive key grabs on the root window
// of GDK's own display, one per combination of the lock modifiers. libX11
// is opened at run time; on a display that is not X11 nothing registers.
#pragma once

#include <glib.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/accelerator.h"
#include "host/shortcut_service.h"

namespace vantle {

class X11Hotkeys final : public ShortcutService {
 public:
  // `event`: a press or release of a grabbed combination, with the X server
  // time of the key event.
  explicit X11Hotkeys(std::function<void(const ShortcutActivation&)> event);
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // False when the text does not parse, names no key of this keyboard, the
  // display is not X11, or another client holds the combination.
  bool add(std::string_view accelerator) override;
  void remove(std::string_view accelerator) override;
  ShortcutStatus status() const override { return {ShortcutServiceKind::x11_grab, {}, {}}; }

  struct Grab {
    Accelerator accelerator;
    int keycode = 0;
    unsigned modifiers = 0;
    std::vector<unsigned> variants;
  };

  // The libX11 functions used, resolved at run time.
  struct Api;

 private:
  static int filter(void* xevent, void* gdk_event, void* self);
  bool dispatch(void* xevent);

  std::function<void(const ShortcutActivation&)> event_;
  Api* api_ = nullptr;
  void* display_ = nullptr;
  unsigned long root_ = 0;
  std::vector<Grab> grabs_;
  // The keycode whose press was reported and whose release is awaited.
  int held_keycode_ = 0;
  bool filter_installed_ = false;
};

}  // namespace vantle
