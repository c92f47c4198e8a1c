/*
 * Registers global shortcuts as key grabs on the X root window and reports their presses and
 * releases through one callback. The constructor resolves the libX11 functions and installs a GDK
 * event filter; when either the X11 display or a function is lacking, api_ stays null and add and
 * remove do nothing. add turns an accelerator text into a keycode and a list of modifier masks,
 * and dispatch matches incoming key events against that list. The keycode in held_keycode_ links a
 * reported press to its release.
 */
#include "gtk/x11_hotkey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "gtk/library_symbol.h"
#include "gtk/lock_variants.h"

namespace vantle {

// open_xlib hands this out only with each pointer filled, so code that has checked api_ for null
// may call any of them.
struct X11Hotkeys::Api {
  KeySym (*string_to_keysym)(const char*) = nullptr;
  KeyCode (*keysym_to_keycode)(Display*, KeySym) = nullptr;
  int (*grab_key)(Display*, int, unsigned, Window, Bool, int, int) = nullptr;
  int (*ungrab_key)(Display*, int, unsigned, Window) = nullptr;
  XModifierKeymap* (*get_modifier_mapping)(Display*) = nullptr;
  int (*free_modifiermap)(XModifierKeymap*) = nullptr;
  Bool (*detectable_auto_repeat)(Display*, Bool, Bool*) = nullptr;
};

namespace {

// GTK has libX11 loaded already on X11; this only finds its functions.
X11Hotkeys::Api* open_xlib() {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  auto* api = new X11Hotkeys::Api();
  if (resolve_symbol(library, "XStringToKeysym", api->string_to_keysym) &&
      resolve_symbol(library, "XKeysymToKeycode", api->keysym_to_keycode) &&
      resolve_symbol(library, "XGrabKey", api->grab_key) &&
      resolve_symbol(library, "XUngrabKey", api->ungrab_key) &&
      resolve_symbol(library, "XGetModifierMapping", api->get_modifier_mapping) &&
      resolve_symbol(library, "XFreeModifiermap", api->free_modifiermap) &&
      resolve_symbol(library, "XkbSetDetectableAutoRepeat", api->detectable_auto_repeat)) {
    return api;
  }
  delete api;
  dlclose(library);
  return nullptr;
}

// The modifier map is eight rows of max_keypermod keycodes, and the row number is the bit number:
// a key found in row 4 gives 1 << 4 = 16, which is Mod2Mask. The result is 0 when the key is
// absent or acts as no modifier.
unsigned modifier_mask_of_key(const X11Hotkeys::Api& api, Display* display, KeySym keysym) {
  const KeyCode keycode = api.keysym_to_keycode(display, keysym);
  // Unused slots of the map hold 0, so a missing key must not get as far as the comparison.
  if (keycode == 0) return 0;
  XModifierKeymap* map = api.get_modifier_mapping(display);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == keycode) mask |= 1u << modifier;
    }
  }
  api.free_modifiermap(map);
  return mask;
}

// Alt and Super are taken as Mod1 and Mod4, while the lock keys are looked up in the server's map.
// Control with Shift gives 4 | 1 = 5.
unsigned x11_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & MODIFIER_ALT) mask |= Mod1Mask;
  if (modifiers & MODIFIER_SHIFT) mask |= ShiftMask;
  if (modifiers & MODIFIER_CONTROL) mask |= ControlMask;
  if (modifiers & MODIFIER_SUPER) mask |= Mod4Mask;
  return mask;
}

}  // namespace

X11Hotkeys::X11Hotkeys(std::function<void(const ShortcutActivation&)> event)
    : event_(std::move(event)) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return;
  api_ = open_xlib();
  if (api_ == nullptr) return;
  display_ = gdk_x11_display_get_xdisplay(gdk_display);
  root_ = DefaultRootWindow(static_cast<Display*>(display_));
  // Held keys then repeat presses only, without a release between them.
  api_->detectable_auto_repeat(static_cast<Display*>(display_), True, nullptr);
  // A null window makes the filter see events for windows GDK did not create, which the grabs on
  // the root window need.
  gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11Hotkeys::filter), this);
  filter_installed_ = true;
}

X11Hotkeys::~X11Hotkeys() {
  if (filter_installed_)
    gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(&X11Hotkeys::filter), this);
  delete api_;
}

bool X11Hotkeys::add(std::string_view text) {
  if (api_ == nullptr) return false;
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return false;
  for (const auto& grab : grabs_) {
    // A repeated add succeeds without a second entry, so a single remove undoes them all.
    if (grab.accelerator == *accelerator) return true;
  }
  const std::string keysym_name(x11_keysym_name(accelerator->key));
  if (keysym_name.empty()) return false;
  auto* display = static_cast<Display*>(display_);
  const KeySym keysym = api_->string_to_keysym(keysym_name.c_str());
  if (keysym == NoSymbol) return false;
  const int keycode = api_->keysym_to_keycode(display, keysym);
  if (keycode == 0) return false;

  Grab grab{*accelerator, keycode, x11_modifiers(accelerator->modifiers), {}};
  grab.variants =
      lock_variants(grab.modifiers, LockMask, modifier_mask_of_key(*api_, display, XK_Num_Lock),
                    modifier_mask_of_key(*api_, display, XK_Scroll_Lock));

  // An error on GDK's connection that is not trapped ends the program;
  // BadAccess here means another client holds the combination.
  GdkDisplay* gdk_display = gdk_display_get_default();
  // The grab requests are only queued; popping the trap waits for the server's answer, so a
  // refusal is known before the entry is stored.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned mask : grab.variants)
    api_->grab_key(display, keycode, mask, root_, False, GrabModeAsync, GrabModeAsync);
  const int error = gdk_x11_display_error_trap_pop(gdk_display);
  if (error != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    // One refused variant fails the whole shortcut, so the variants that were granted are given
    // back.
    for (unsigned mask : grab.variants) api_->ungrab_key(display, keycode, mask, root_);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return false;
  }
  grabs_.push_back(std::move(grab));
  return true;
}

void X11Hotkeys::remove(std::string_view text) {
  if (api_ == nullptr) return;
  auto accelerator = parse_accelerator(text);
  if (!accelerator) return;
  auto found = std::find_if(grabs_.begin(), grabs_.end(),
                            [&](const Grab& grab) { return grab.accelerator == *accelerator; });
  if (found == grabs_.end()) return;
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned mask : found->variants) {
    api_->ungrab_key(static_cast<Display*>(display_), found->keycode, mask, root_);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  // Without this, the next press of the keycode under another grab could pass for auto-repeat and
  // be swallowed.
  if (held_keycode_ == found->keycode) held_keycode_ = 0;
  grabs_.erase(found);
}

int X11Hotkeys::filter(void* xevent, void*, void* self) {
  return static_cast<X11Hotkeys*>(self)->dispatch(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

bool X11Hotkeys::dispatch(void* data) {
  const auto* xevent = static_cast<const XEvent*>(data);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return false;
  const XKeyEvent& key = xevent->xkey;
  if (xevent->type == KeyPress) {
    for (const auto& grab : grabs_) {
      if (static_cast<int>(key.keycode) != grab.keycode) continue;
      // The low eight bits are the modifiers; the mask drops the mouse buttons and keyboard group
      // above them, which would spoil the exact match.
      if (std::find(grab.variants.begin(), grab.variants.end(), key.state & 0xff) ==
          grab.variants.end())
        continue;
      // Auto-repeat sends presses only; the first one counts.
      if (held_keycode_ == grab.keycode) return true;
      held_keycode_ = grab.keycode;
      // The callback may change grabs_, so the loop must not go on after it.
      event_(ShortcutActivation{true, static_cast<std::uint32_t>(key.time), {}});
      return true;
    }
    return false;
  }
  // Only the keycode is compared, since the modifiers may have been let go before the key.
  if (held_keycode_ != 0 && static_cast<int>(key.keycode) == held_keycode_) {
    held_keycode_ = 0;
    event_(ShortcutActivation{false, static_cast<std::uint32_t>(key.time), {}});
    return true;
  }
  return false;
}

}  // namespace vantle
