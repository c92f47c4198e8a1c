/*
 * Types a text through a virtual keyboard that the compositor creates on a Wayland connection of
 * its own, apart from GTK's. create() binds the seat and the keyboard manager, type() sets up a
 * Run, and a timer then calls step() until it returns false. The first ticks wait for the overlay
 * to leave, one tick uploads a keymap made for this text, and after a pause each tick sends one
 * character. A run ends through the finish lambda in step(), or with the typist itself.
 */
#include "gtk/wayland_typist.h"

#include <gtk/gtk.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gtk/virtual_keymap.h"

namespace vantle {
namespace {

// The two interfaces of the virtual keyboard protocol, as the compositor
// announces them: the keyboard, which takes a keymap and key presses, and a
// manager that creates a keyboard for a seat.
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
// A request's place in this table is its opcode on the wire, so the order is fixed. In the
// signatures u is an unsigned integer and h a file descriptor: keymap takes format, descriptor and
// size.
const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuuu", no_types},
    {"destroy", "", no_types},
};
const wl_interface virtual_keyboard_interface = {
    "zwp_virtual_keyboard_v1", 1, 4, keyboard_requests, 0, nullptr,
};

// One entry for each argument of the signature "on": the seat object passed in, then the new
// keyboard.
const wl_interface* manager_request_types[] = {&wl_seat_interface, &virtual_keyboard_interface};
const wl_message manager_requests[] = {
    {"create_virtual_keyboard", "on", manager_request_types},
};
const wl_interface virtual_keyboard_manager_interface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, manager_requests, 0, nullptr,
};

// Opcodes: the indices of the requests in the tables above, to be changed only together with them.
constexpr std::uint32_t CREATE_VIRTUAL_KEYBOARD = 0;
constexpr std::uint32_t KEYMAP = 0;
constexpr std::uint32_t KEY = 1;
constexpr std::uint32_t MODIFIERS = 2;
constexpr std::uint32_t DESTROY = 3;
constexpr std::uint32_t KEYMAP_FORMAT_XKB_V1 = 1;
constexpr std::uint32_t KEY_RELEASED = 0;
constexpr std::uint32_t KEY_PRESSED = 1;

constexpr guint TICK_MS = 8;
// After the overlay has lost the focus: the compositor hands it to the
// window below, which then gets the new keymap before the first key.
constexpr gint64 SETTLE_US = 300'000;

std::uint32_t milliseconds() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

}  // namespace

struct WaylandTypist::Connection {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;

  // Proxies go before the display, since disconnecting frees the connection they belong to. A
  // create() that gave up halfway leaves some of them null.
  ~Connection() {
    if (manager != nullptr) wl_proxy_destroy(manager);
    if (seat != nullptr) wl_seat_destroy(seat);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) wl_display_disconnect(display);
  }
};

struct WaylandTypist::Run {
  TypingDone done;
  OverlayLeaving leaving;
  SecretCodePoints text;
  std::function<bool()> may_go_on;
  std::vector<std::size_t> field_ends;
  gint64 resume_at = 0;
  bool left = false;
  wl_proxy* keyboard = nullptr;
  // Per character of the text, the index of its key (keycode 9 + index).
  SecretCodePoints keys;
  std::size_t typed = 0;
};

namespace {

// The first seat and the first manager win; later announcements are ignored. Both are bound at
// version 1, the version the tables above describe.
void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  auto* connection = static_cast<WaylandTypist::Connection*>(data);
  const std::string_view announced(interface);
  if (announced == "wl_seat" && connection->seat == nullptr) {
    connection->seat =
        static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (announced == virtual_keyboard_manager_interface.name &&
             connection->manager == nullptr) {
    connection->manager = static_cast<wl_proxy*>(
        wl_registry_bind(registry, name, &virtual_keyboard_manager_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

// The keymap in a memory file, as the protocol passes it; -1 on failure.
// The text names secret characters: the file lives only in memory and is
// closed once the compositor has read it.
int keymap_file(const SecretString& keymap, std::uint32_t& size) {
  const int fd = memfd_create("vantle-keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  // The size counts the terminating NUL, which is written along with the text.
  size = static_cast<std::uint32_t>(keymap.size() + 1);
  const char* data = keymap.c_str();
  std::size_t written = 0;
  // write() may take only part of the text, so it goes on from where the last call stopped.
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

std::unique_ptr<WaylandTypist> WaylandTypist::create() {
  auto connection = std::make_unique<Connection>();
  connection->display = wl_display_connect(nullptr);
  if (connection->display == nullptr) return nullptr;
  connection->registry = wl_display_get_registry(connection->display);
  wl_registry_add_listener(connection->registry, &registry_listener, connection.get());
  // The roundtrip returns once the compositor has announced its globals, so on_global() has filled
  // in what there is.
  if (wl_display_roundtrip(connection->display) < 0) return nullptr;
  if (connection->seat == nullptr || connection->manager == nullptr) return nullptr;
  return std::unique_ptr<WaylandTypist>(new WaylandTypist(std::move(connection)));
}

WaylandTypist::WaylandTypist(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

WaylandTypist::~WaylandTypist() {
  // The timer goes first, as its callback uses this object; the keyboard goes while connection_
  // still holds the display open.
  if (timer_ != 0) g_source_remove(timer_);
  if (run_ != nullptr && run_->keyboard != nullptr) {
    wl_proxy_marshal_flags(run_->keyboard, DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
  }
}

void WaylandTypist::type(TypingRequest request, TypingDone done) {
  if (run_ != nullptr) {
    done(TypingOutcome{TypingStop::refused, 0, false, "typing is already under way"});
    return;
  }
  run_ = std::make_unique<Run>(std::move(done), OverlayLeaving(g_get_monotonic_time()));
  run_->text = typed_text(request, run_->field_ends);
  run_->may_go_on = std::move(request.may_go_on);
  tick_until_done(TICK_MS, timer_, [this] { return step(); });
}

bool WaylandTypist::step() {
  Run& run = *run_;
  wl_display* display = connection_->display;
  const gint64 now = g_get_monotonic_time();
  // run_ is emptied before done is called, so that done may call type() again without being
  // refused. The outcome is worked out before that, and nothing may use run after it.
  const auto finish = [&](TypingStop stop, std::string detail = {}) {
    if (run.keyboard != nullptr) {
      wl_proxy_marshal_flags(run.keyboard, DESTROY, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
      run.keyboard = nullptr;
      wl_display_roundtrip(display);
    }
    TypingOutcome outcome = typing_outcome(stop, run.typed, run.field_ends, std::move(detail));
    TypingDone done = std::move(run.done);
    run_.reset();
    done(std::move(outcome));
    return false;
  };

  if (!run.left) {
    if (!run.may_go_on()) return finish(TypingStop::session_ended);
    const OverlayLeaving::State leaving = run.leaving.check(now);
    if (leaving == OverlayLeaving::State::not_back) return finish(TypingStop::not_back);
    if (leaving == OverlayLeaving::State::waiting) return true;
    run.left = true;
    run.resume_at = now + SETTLE_US;
    // The keys: each distinct character once, in order of first use.
    SecretCodePoints distinct;
    // For "hello" the distinct characters are h, e, l, o and the keys 0, 1, 2, 2, 3.
    for (char32_t character : run.text.view()) {
      std::size_t index = distinct.view().find(character);
      if (index == std::u32string_view::npos) {
        if (distinct.size() == MAX_VIRTUAL_KEYS) {
          return finish(TypingStop::refused, "the text has too many different characters");
        }
        index = distinct.size();
        distinct.push_back(character);
      }
      run.keys.push_back(static_cast<char32_t>(index));
    }
    std::uint32_t size = 0;
    const int fd = keymap_file(virtual_keymap(distinct.view()), size);
    if (fd < 0) return finish(TypingStop::refused, "no memory for the keymap");
    run.keyboard =
        wl_proxy_marshal_flags(connection_->manager, CREATE_VIRTUAL_KEYBOARD,
                               &virtual_keyboard_interface, 1, 0, connection_->seat, nullptr);
    // The keymap has to reach the compositor before any key; the zero modifiers leave nothing held
    // or locked.
    wl_proxy_marshal_flags(run.keyboard, KEYMAP, nullptr, 1, 0, KEYMAP_FORMAT_XKB_V1, fd, size);
    wl_proxy_marshal_flags(run.keyboard, MODIFIERS, nullptr, 1, 0, 0u, 0u, 0u, 0u);
    const int answered = wl_display_roundtrip(display);
    close(fd);
    if (answered < 0) return finish(TypingStop::refused, "the compositor refused the keyboard");
    return true;
  }
  if (now < run.resume_at) return true;
  // Tested before may_go_on(), so a text typed to its end counts as complete even if the session
  // has just ended. An empty text ends here too.
  if (run.typed == run.keys.size()) return finish(TypingStop::none);
  if (!run.may_go_on()) return finish(TypingStop::session_ended);
  if (one_of_ours_is_active()) return finish(TypingStop::focus_moved);
  const std::uint32_t key = run.keys[run.typed] + 1;  // evdev code: keycode - 8
  // Press and release go out in the same tick, so no key stays down between ticks.
  wl_proxy_marshal_flags(run.keyboard, KEY, nullptr, 1, 0, milliseconds(), key, KEY_PRESSED);
  wl_proxy_marshal_flags(run.keyboard, KEY, nullptr, 1, 0, milliseconds(), key, KEY_RELEASED);
  if (wl_display_flush(display) < 0) return finish(TypingStop::refused, "the compositor went away");
  // Counted only after the flush worked, so typed does not include a character whose sending
  // failed.
  ++run.typed;
  return true;
}

}  // namespace vantle
