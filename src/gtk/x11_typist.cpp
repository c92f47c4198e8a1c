#include "gtk/x11_typist.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtk/key_plan.h"
#include "gtk/library_symbol.h"
#include "gtk/x_active_window.h"

namespace vantle {

// libX11's functions, found in the copy GTK has loaded, and libXtst's.
struct X11Typist::Api {
  decltype(&XFree) free;
  decltype(&XGetInputFocus) get_input_focus;
  decltype(&XQueryTree) query_tree;
  decltype(&XDisplayKeycodes) display_keycodes;
  decltype(&XGetKeyboardMapping) get_keyboard_mapping;
  decltype(&XChangeKeyboardMapping) change_keyboard_mapping;
  decltype(&XKeysymToKeycode) keysym_to_keycode;
  decltype(&XkbGetState) xkb_get_state;
  decltype(&XSync) sync;
  decltype(&XGrabServer) grab_server;
  decltype(&XUngrabServer) ungrab_server;
  decltype(&XTestQueryExtension) test_query_extension;
  decltype(&XTestFakeKeyEvent) fake_key_event;
};

namespace {

constexpr guint TICK_MS = 8;
// Between binding spare keys and using them, and between the last use and
// emptying them: a client reads the new mapping when it handles the
// notification, which it must do while the binding still holds.
constexpr gint64 SETTLE_US = 150'000;
// Spare keycodes used at most; the highest ones, which no keyboard sends.
constexpr std::size_t MAX_SPARE_KEYS = 16;

// Errors of the requests made meanwhile are dropped: a window asked about
// may be gone by the time the server reads the request, and an error left
// to GDK would end the program.
class ErrorTrap {
 public:
  ErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
};

const X11Typist::Api* open_api() {
  static const X11Typist::Api* found = []() -> const X11Typist::Api* {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (xlib == nullptr) return nullptr;
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xtst == nullptr) return nullptr;
    static X11Typist::Api api{};
    if (resolve_symbol(xlib, "XFree", api.free) &&
        resolve_symbol(xlib, "XGetInputFocus", api.get_input_focus) &&
        resolve_symbol(xlib, "XQueryTree", api.query_tree) &&
        resolve_symbol(xlib, "XDisplayKeycodes", api.display_keycodes) &&
        resolve_symbol(xlib, "XGetKeyboardMapping", api.get_keyboard_mapping) &&
        resolve_symbol(xlib, "XChangeKeyboardMapping", api.change_keyboard_mapping) &&
        resolve_symbol(xlib, "XKeysymToKeycode", api.keysym_to_keycode) &&
        resolve_symbol(xlib, "XkbGetState", api.xkb_get_state) &&
        resolve_symbol(xlib, "XSync", api.sync) &&
        resolve_symbol(xlib, "XGrabServer", api.grab_server) &&
        resolve_symbol(xlib, "XUngrabServer", api.ungrab_server) &&
        resolve_symbol(xtst, "XTestQueryExtension", api.test_query_extension) &&
        resolve_symbol(xtst, "XTestFakeKeyEvent", api.fake_key_event)) {
      return &api;
    }
    dlclose(xtst);
    return nullptr;
  }();
  return found;
}

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

Window input_focus(const X11Typist::Api& x, Display* display) {
  Window focus = None;
  int revert = 0;
  x.get_input_focus(display, &focus, &revert);
  return focus == PointerRoot ? None : focus;
}

// Whether `window` or one of its ancestors (below the root) is one of
// `wanted`.
bool lies_in(const X11Typist::Api& x, Display* display, Window window,
             const std::vector<Window>& wanted) {
  for (int depth = 0; depth < 8 && window != None; ++depth) {
    if (std::find(wanted.begin(), wanted.end(), window) != wanted.end()) return true;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (x.query_tree(display, window, &root, &parent, &children, &count) == 0) return false;
    if (children != nullptr) x.free(children);
    if (parent == root) return false;
    window = parent;
  }
  return false;
}

// Whether `window` is a toplevel of this program or lies inside one.
bool is_ours(const X11Typist::Api& x, Display* display, Window window) {
  std::vector<Window> ours;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* entry = toplevels; entry != nullptr; entry = entry->next) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(entry->data));
    if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) ours.push_back(GDK_WINDOW_XID(surface));
  }
  g_list_free(toplevels);
  return lies_in(x, display, window, ours);
}

// The character a keysym types, for the keys a layout offers; 0 for keys
// that type none, and for the keypad, whose keys depend on Num Lock.
char32_t keysym_character(KeySym keysym) {
  if (keysym == XK_Tab) return U'\t';
  if (keysym == XK_Return) return U'\n';
  if (keysym >= XK_KP_Space && keysym <= XK_KP_9) return 0;
  return static_cast<char32_t>(gdk_keyval_to_unicode(static_cast<guint>(keysym)));
}

// The keys of the active group at the plain and Shift levels, and the
// keycodes without any symbol, highest first.
struct Layout {
  std::vector<KeySlot> slots;
  std::vector<std::uint8_t> spare;
};

Layout read_layout(const X11Typist::Api& x, Display* display) {
  Layout layout;
  int min_keycode = 0;
  int max_keycode = 0;
  x.display_keycodes(display, &min_keycode, &max_keycode);
  int per = 0;
  const int count = max_keycode - min_keycode + 1;
  KeySym* syms = x.get_keyboard_mapping(display, static_cast<KeyCode>(min_keycode), count, &per);
  if (syms == nullptr) return layout;
  XkbStateRec state{};
  x.xkb_get_state(display, XkbUseCoreKbd, &state);
  const int group = state.group;
  for (int k = count - 1; k >= 0; --k) {
    const KeySym* key = syms + static_cast<std::ptrdiff_t>(k) * per;
    const auto keycode = static_cast<std::uint8_t>(min_keycode + k);
    if (std::all_of(key, key + per, [](KeySym s) { return s == NoSymbol; })) {
      if (layout.spare.size() < MAX_SPARE_KEYS) layout.spare.push_back(keycode);
      continue;
    }
    for (int level = 0; level < 2; ++level) {
      const int column = group * 2 + level;
      if (column >= per) continue;
      if (char32_t character = keysym_character(key[column])) {
        layout.slots.push_back(KeySlot{keycode, static_cast<std::uint8_t>(level), character});
      }
    }
  }
  x.free(syms);
  return layout;
}

}  // namespace

struct X11Typist::Run {
  TypingDone done;
  TypingRequest request;
  enum class Phase { waiting, batch_start, typing, unbinding } phase = Phase::waiting;
  gint64 requested = 0;
  // When our windows were last seen on screen.
  gint64 started = 0;
  gint64 resume_at = 0;
  // Where each field ends in the typed text (a Tab follows each but the last).
  std::vector<std::size_t> field_ends;
  std::vector<std::uint8_t> spare;
  KeyPlan plan;
  std::size_t batch = 0;
  std::size_t stroke = 0;
  std::size_t typed = 0;
  bool bound = false;
  KeyCode shift = 0;
  KeyCode caps = 0;
  bool caps_toggled = false;
  std::string detail;
};

std::unique_ptr<X11Typist> X11Typist::create() {
  Display* display = x_display();
  const Api* api = display != nullptr ? open_api() : nullptr;
  if (api == nullptr) return nullptr;
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!api->test_query_extension(display, &event_base, &error_base, &major, &minor)) {
    return nullptr;
  }
  return std::unique_ptr<X11Typist>(new X11Typist(*api));
}

X11Typist::X11Typist(const Api& api) : api_(api) {}

X11Typist::~X11Typist() {
  if (timer_ != 0) g_source_remove(timer_);
}

void X11Typist::remember_target() {
  if (run_ != nullptr) return;  // the window being typed into stays the target
  const ErrorTrap trap;
  Display* display = x_display();
  bool supported = false;
  Window target = net_active_window(display, &supported);
  if (!supported) target = input_focus(api_, display);
  if (target != None && is_ours(api_, display, target)) target = None;
  target_ = target;
  target_is_active_window_ = supported;
}

namespace {

void press(const X11Typist::Api& x, Display* display, KeyCode keycode) {
  x.fake_key_event(display, keycode, True, CurrentTime);
  x.fake_key_event(display, keycode, False, CurrentTime);
}

// Binds each character of `bindings` to its spare keycode, or empties them
// all when `bindings` is empty.
void bind_spares(const X11Typist::Api& x, Display* display, std::span<const std::uint8_t> spare,
                 std::u32string_view bindings, std::size_t count) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (std::size_t i = 0; i < count && i < spare.size(); ++i) {
    KeySym syms[2] = {NoSymbol, NoSymbol};
    if (i < bindings.size()) {
      syms[0] = syms[1] = gdk_unicode_to_keyval(static_cast<guint32>(bindings[i]));
    }
    x.change_keyboard_mapping(display, spare[i], 2, syms, 1);
    explicit_bzero(syms, sizeof syms);
  }
  x.sync(display, False);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

}  // namespace

void X11Typist::type(TypingRequest request, TypingDone done) {
  if (run_ != nullptr) {
    done(TypingOutcome{TypingStop::refused, 0, false, "typing is already under way"});
    return;
  }
  if (target_ == None) {
    done(TypingOutcome{TypingStop::no_target});
    return;
  }
  run_ = std::make_unique<Run>();
  run_->done = std::move(done);
  run_->request = std::move(request);
  run_->requested = run_->started = g_get_monotonic_time();
  tick_until_done(TICK_MS, timer_, [this] { return step(); });
}

// One tick of the run; false once it has ended and `done` was told.
bool X11Typist::step() {
  const ErrorTrap trap;
  Display* display = x_display();
  Run& run = *run_;
  const gint64 now = g_get_monotonic_time();
  // The window manager names the target active and the keyboard's focus is
  // inside it: a window that takes the focus gets it before the window
  // manager names it.
  const auto target_active = [&] {
    const Window focus = input_focus(api_, display);
    if (focus == None || is_ours(api_, display, focus)) return false;
    if (target_is_active_window_ && net_active_window(display) != target_) return false;
    return lies_in(api_, display, focus, {target_});
  };
  const auto finish = [&](TypingStop stop) {
    if (run.bound) bind_spares(api_, display, run.spare, {}, run.spare.size());
    if (run.caps_toggled) press(api_, display, run.caps);
    api_.sync(display, False);
    TypingOutcome outcome = typing_outcome(stop, run.typed, run.field_ends, std::move(run.detail));
    TypingDone done = std::move(run.done);
    run_.reset();
    done(std::move(outcome));
    return false;
  };

  switch (run.phase) {
    case Run::Phase::waiting: {
      if (!run.request.may_go_on()) return finish(TypingStop::session_ended);
      if (!target_active()) {
        if (one_of_ours_is_mapped() && now - run.requested < HIDE_WAIT_US) run.started = now;
        if (now - run.started > FOCUS_WAIT_US) return finish(TypingStop::not_back);
        return true;
      }
      // The layout is read now, as the target has it.
      const SecretCodePoints text = typed_text(run.request, run.field_ends);
      Layout layout = read_layout(api_, display);
      run.spare = std::move(layout.spare);
      run.plan = plan_keys(layout.slots, run.spare, text.view());
      if (run.plan.batches.empty()) {
        run.detail = "the keyboard layout lacks a character and has no spare key";
        return finish(TypingStop::refused);
      }
      run.shift = api_.keysym_to_keycode(display, XK_Shift_L);
      XkbStateRec state{};
      api_.xkb_get_state(display, XkbUseCoreKbd, &state);
      if ((state.locked_mods & LockMask) != 0) {
        run.caps = api_.keysym_to_keycode(display, XK_Caps_Lock);
        if (run.caps != 0) {
          press(api_, display, run.caps);
          run.caps_toggled = true;
        }
      }
      run.phase = Run::Phase::batch_start;
      [[fallthrough]];
    }
    case Run::Phase::batch_start: {
      const KeyBatch& batch = run.plan.batches[run.batch];
      run.stroke = 0;
      run.phase = Run::Phase::typing;
      if (!batch.bindings.empty()) {
        bind_spares(api_, display, run.spare, batch.bindings.view(), batch.bindings.size());
        run.bound = true;
        run.resume_at = now + SETTLE_US;
      }
      return true;
    }
    case Run::Phase::typing: {
      if (now < run.resume_at) return true;
      const KeyBatch& batch = run.plan.batches[run.batch];
      if (run.stroke < batch.strokes.size()) {
        if (!run.request.may_go_on()) return finish(TypingStop::session_ended);
        // With the server held, no other client can move the focus between
        // the check and the key.
        api_.grab_server(display);
        if (!target_active()) {
          api_.ungrab_server(display);
          return finish(TypingStop::focus_moved);
        }
        const char32_t stroke = batch.strokes[run.stroke];
        const auto keycode = static_cast<KeyCode>(stroke & 0xff);
        const bool shifted = (stroke & SHIFT_BIT) != 0 && run.shift != 0;
        if (shifted) api_.fake_key_event(display, run.shift, True, CurrentTime);
        press(api_, display, keycode);
        if (shifted) api_.fake_key_event(display, run.shift, False, CurrentTime);
        api_.ungrab_server(display);
        api_.sync(display, False);
        ++run.stroke;
        ++run.typed;
        return true;
      }
      if (run.bound) {
        run.phase = Run::Phase::unbinding;
        run.resume_at = now + SETTLE_US;
        return true;
      }
      run.phase = Run::Phase::unbinding;
      [[fallthrough]];
    }
    case Run::Phase::unbinding: {
      if (now < run.resume_at) return true;
      if (run.bound) {
        bind_spares(api_, display, run.spare, {}, run.plan.batches[run.batch].bindings.size());
        run.bound = false;
      }
      if (++run.batch == run.plan.batches.size()) return finish(TypingStop::none);
      run.phase = Run::Phase::batch_start;
      return true;
    }
  }
  return true;
}

}  // namespace vantle
