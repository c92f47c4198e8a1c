/*
 * Types text into the window that has the focus by sending key presses and releases through the
 * portal's RemoteDesktop interface. type() creates a Run and starts two things side by side: the
 * chain CreateSession, SelectDevices, Start, each asked from the answer to the one before, and
 * step(), called by a timer and after a key's answer. The chain only leaves marks in the Run;
 * step() reads them, sends the next key once the overlay has left and the session has started, and
 * ends the run through finish(). Answers carry the run's id, so a late one is not taken for a
 * newer run's.
 */
#include "gtk/portal_typist.h"

#include <glib/gstdio.h>

#include <optional>
#include <utility>
#include <vector>

#include "gtk/virtual_keymap.h"

namespace vantle {
namespace {

constexpr const char* REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop";
constexpr guint32 KEYBOARD = 1;
// Kept until the user takes the leave back in the desktop's settings.
constexpr guint32 PERSIST_UNTIL_REVOKED = 2;
// Restore tokens and persistence came with version 2 of the interface.
constexpr guint32 PERSISTENT_VERSION = 2;
// A key's answer calls step() itself, so this interval sets how soon the overlay's leaving or a
// failure is noticed, not the typing speed.
constexpr guint TICK_MS = 8;
// A token is a short printable text; anything else in the file is not one.
constexpr std::size_t TOKEN_LIMIT = 512;

// Blocks for up to PORTAL_PROBE_TIMEOUT_MS. The property is a bit mask: 3 & 1 is 1 and counts, 2 &
// 1 is 0 and does not. No answer, or a value of another type, counts as no keyboard.
bool offers_keyboard(GDBusConnection* bus) {
  GVariant* answer = g_dbus_connection_call_sync(
      bus, PORTAL, PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", REMOTE_DESKTOP, "AvailableDeviceTypes"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, PORTAL_PROBE_TIMEOUT_MS, nullptr, nullptr);
  if (answer == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  const bool keyboard = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) &&
                        (g_variant_get_uint32(value) & KEYBOARD);
  g_variant_unref(value);
  g_variant_unref(answer);
  return keyboard;
}

bool is_token(const std::string& text) {
  if (text.empty() || text.size() > TOKEN_LIMIT) return false;
  for (char c : text) {
    // Bytes from 128 up are refused whether char is signed (negative, so below ' ') or unsigned
    // (above '~'). A trailing newline refuses the whole text too.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::optional<std::string> read_token(const std::filesystem::path& file) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return std::nullopt;
  std::string token(contents, length);
  g_free(contents);
  if (!is_token(token)) return std::nullopt;
  return token;
}

// The file is the user's alone, in a folder of the user's alone, and is
// replaced whole, never left half written.
void write_token(const std::filesystem::path& file, const std::string& token) {
  // Failures here and below go unreported; the next run then finds no token and asks without one.
  if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0) return;
  g_file_set_contents_full(file.c_str(), token.data(), static_cast<gssize>(token.size()),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
}

}  // namespace

// The state of one type() call; run_ is null when nothing is being typed. type() fills the first
// four fields by position, so their order matters.
struct PortalTypist::Run {
  TypingDone done;
  OverlayLeaving leaving;
  std::function<bool()> may_go_on;
  unsigned id = 0;
  SecretCodePoints text = {};
  std::vector<std::size_t> field_ends = {};
  // The portal session's object path, once created.
  std::string session = {};
  // The desktop started it with a keyboard.
  bool started = false;
  bool left = false;
  // Why the session could not be had, or why the desktop ended it.
  std::optional<std::string> failure = {};
  // Key events sent: a press and a release for each character.
  std::size_t sent = 0;
  bool key_in_flight = false;
  // The first character whose key the desktop refused, and its words.
  std::optional<std::size_t> refused_at = {};
  std::string refusal = {};
};

namespace {

// What a key's answer needs: the run is named by id rather than by pointer, since it may have
// ended by then. The callback owns and frees this.
struct KeyCall {
  PortalTypist* self;
  unsigned run;
  std::size_t character;
};

unsigned next_run_id() {
  static unsigned runs = 0;
  return ++runs;
}

}  // namespace

std::unique_ptr<PortalTypist> PortalTypist::create(std::filesystem::path permission_file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return nullptr;
  const auto version = portal_interface_version(bus, REMOTE_DESKTOP);
  if (!version || !offers_keyboard(bus)) {
    g_object_unref(bus);
    return nullptr;
  }
  return std::unique_ptr<PortalTypist>(new PortalTypist(bus, *version, std::move(permission_file)));
}

PortalTypist::PortalTypist(GDBusConnection* bus, guint32 version,
                           std::filesystem::path permission_file)
    : bus_(bus), version_(version), permission_file_(std::move(permission_file)), requests_(bus) {
  // The session's path is not known yet, so this hears Closed for whatever path and
  // on_session_closed() compares it.
  closed_subscription_ = g_dbus_connection_signal_subscribe(
      bus_, PORTAL, PORTAL_SESSION, "Closed", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* path, const char*, const char*, GVariant*,
         gpointer self) { static_cast<PortalTypist*>(self)->on_session_closed(path); },
      this, nullptr);
}

// A run cut short here ends without its `done` being called.
PortalTypist::~PortalTypist() {
  if (timer_ != 0) g_source_remove(timer_);
  if (run_ != nullptr && !run_->session.empty()) close_portal_session(bus_, run_->session);
  g_dbus_connection_signal_unsubscribe(bus_, closed_subscription_);
  g_object_unref(bus_);
}

void PortalTypist::type(TypingRequest request, TypingDone done) {
  if (run_ != nullptr) {
    done(TypingOutcome{TypingStop::refused, 0, false, "typing is already under way"});
    return;
  }
  run_ = std::make_unique<Run>(std::move(done), OverlayLeaving(g_get_monotonic_time()),
                               std::move(request.may_go_on), next_run_id());
  run_->text = typed_text(request, run_->field_ends);
  // The session is asked for while the overlay hides.
  create_session();
  tick_until_done(TICK_MS, timer_, [this] { return step(); });
}

void PortalTypist::create_session() {
  // Kept by value: by the time of the answer run_ may be null or belong to a later type().
  const unsigned id = run_->id;
  const std::string token = requests_.new_token();
  requests_.request(
      REMOTE_DESKTOP, "CreateSession", g_variant_new("(@a{sv})", requests_.session_options(token)),
      token, [this, id](guint32 response, GVariant* results, const std::string& refusal) {
        // Read before the check on the run, because a session that arrives too late still has to
        // be closed.
        auto session = response == 0 ? lookup_text(results, "session_handle") : std::nullopt;
        if (run_ == nullptr || run_->id != id) {
          // Typing ended meanwhile: the session is not wanted.
          if (session) close_portal_session(bus_, *session);
          return;
        }
        if (!session) return session_failed(response, refusal);
        run_->session = std::move(*session);
        select_keyboard();
      });
}

void PortalTypist::select_keyboard() {
  const unsigned id = run_->id;
  const std::string token = requests_.new_token();
  GVariantBuilder options;
  init_request_options(options, token);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(KEYBOARD));
  if (version_ >= PERSISTENT_VERSION) {
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(PERSIST_UNTIL_REVOKED));
    // Must come before the removal below. If the user then declines, the next run goes without a
    // token.
    if (auto restore = read_token(permission_file_)) {
      g_variant_builder_add(&options, "{sv}", "restore_token",
                            g_variant_new_string(restore->c_str()));
    }
    // Spent from here on, whatever comes of it.
    g_remove(permission_file_.c_str());
  }
  requests_.request(REMOTE_DESKTOP, "SelectDevices",
                    g_variant_new("(oa{sv})", run_->session.c_str(), &options), token,
                    [this, id](guint32 response, GVariant*, const std::string& refusal) {
                      if (run_ == nullptr || run_->id != id) return;
                      if (response != 0) return session_failed(response, refusal);
                      start();
                    });
}

void PortalTypist::start() {
  const unsigned id = run_->id;
  const std::string token = requests_.new_token();
  GVariantBuilder options;
  init_request_options(options, token);
  requests_.request(
      REMOTE_DESKTOP, "Start", g_variant_new("(osa{sv})", run_->session.c_str(), "", &options),
      token, [this, id](guint32 response, GVariant* results, const std::string& refusal) {
        // A new token is kept even when typing ended meanwhile: the old
        // one is spent.
        if (response == 0) keep_restore_token(results);
        if (run_ == nullptr || run_->id != id) return;
        if (response != 0) return session_failed(response, refusal);
        guint32 devices = 0;
        // A success answer still has to show the keyboard bit: `devices` of 2 gives 2 & 1 = 0 and
        // fails the run.
        if (results == nullptr || !g_variant_lookup(results, "devices", "u", &devices) ||
            (devices & KEYBOARD) == 0) {
          run_->failure = "the desktop gave no keyboard";
          return;
        }
        run_->started = true;
      });
}

void PortalTypist::keep_restore_token(GVariant* results) {
  if (version_ < PERSISTENT_VERSION) return;
  auto token = lookup_text(results, "restore_token");
  // The same test as on reading, so what is written can be read back.
  if (token && is_token(*token)) write_token(permission_file_, *token);
}

// Needs a live run_, which the callers check first. It only records the reason; the next step()
// ends the run with it.
void PortalTypist::session_failed(guint32 response, const std::string& refusal) {
  if (response == 1) {
    run_->failure = "typing was not allowed";
  } else {
    run_->failure = refusal.empty() ? "the portal failed" : refusal;
  }
}

void PortalTypist::on_session_closed(const char* session) {
  if (run_ != nullptr && run_->session == session) {
    run_->session.clear();  // closed already
    if (!run_->failure) run_->failure = "the desktop ended the typing session";
  }
}

void PortalTypist::send_key(guint32 keysym, bool pressed) {
  run_->key_in_flight = true;
  g_dbus_connection_call(
      bus_, PORTAL, PORTAL_PATH, REMOTE_DESKTOP, "NotifyKeyboardKeysym",
      g_variant_new("(oa{sv}iu)", run_->session.c_str(), nullptr, static_cast<gint32>(keysym),
                    pressed ? 1u : 0u),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, requests_.cancellable(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<KeyCall> call(static_cast<KeyCall*>(data));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (answer != nullptr) g_variant_unref(answer);
        if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;  // the typist is gone
        }
        PortalTypist* self = call->self;
        const bool current = self->run_ != nullptr && self->run_->id == call->run;
        if (current && error != nullptr) {
          g_dbus_error_strip_remote_error(error);
          self->run_->refused_at = call->character;
          self->run_->refusal = error->message;
        }
        if (error != nullptr) g_error_free(error);
        if (!current) return;
        self->run_->key_in_flight = false;
        // May finish and destroy the run, so nothing that uses it may follow.
        self->step();
      },
      new KeyCall{this, run_->id, run_->sent / 2});
}

// Returns true to be called again and false once the run is finished. Reasons to stop are checked
// before reasons to wait, so a recorded failure ends the run even while the overlay is still
// hiding.
bool PortalTypist::step() {
  Run& run = *run_;
  if (!run.left) {
    const OverlayLeaving::State leaving = run.leaving.check(g_get_monotonic_time());
    if (leaving == OverlayLeaving::State::not_back) return finish(TypingStop::not_back);
    run.left = leaving == OverlayLeaving::State::left;
  }
  if (run.failure) return finish(TypingStop::refused, *run.failure);
  if (run.refused_at) return finish(TypingStop::refused, run.refusal);
  // One key event at a time: the portal may hand calls on to the desktop
  // in another order than they came, and a release must follow its press.
  if (!run.left || !run.started || run.key_in_flight) return true;
  // For a text of two characters, `sent` 0 and 1 are the press and release of character 0, 2 and 3
  // those of character 1, and 4 gives character 2, which is the end.
  const std::size_t character = run.sent / 2;
  const bool press = run.sent % 2 == 0;
  // Asked only before a press, so that none of these stops comes between a press and its release.
  // The end check also guards the index into the text below.
  if (press) {
    if (run.may_go_on && !run.may_go_on()) return finish(TypingStop::session_ended);
    if (character == run.text.size()) return finish(TypingStop::none);
    if (one_of_ours_is_active()) return finish(TypingStop::focus_moved);
  }
  const std::uint32_t keysym = character_keysym(run.text[character]);
  if (keysym == 0) return finish(TypingStop::refused, "a character has no key");
  send_key(keysym, press);
  // Raised after send_key(), which works out the character's index from the old count.
  ++run.sent;
  return true;
}

bool PortalTypist::finish(TypingStop stop, std::string detail) {
  // Called from the tick or from a key's answer.
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  // Taken out of run_ first, so run_ is already null when `done` runs and `done` may call type()
  // again.
  std::unique_ptr<Run> run = std::move(run_);
  if (!run->session.empty()) close_portal_session(bus_, run->session);
  // When the release of character 2 is refused, `sent` is 6 and 6 / 2 would count that character
  // as typed; refused_at gives 2. Without a refusal, a press still lacking its release is not
  // counted: 5 / 2 = 2.
  const std::size_t typed = run->refused_at ? *run->refused_at : run->sent / 2;
  TypingOutcome outcome = typing_outcome(stop, typed, run->field_ends, std::move(detail));
  TypingDone done = std::move(run->done);
  // Drops the text before the caller's code runs.
  run.reset();
  done(std::move(outcome));
  return false;
}

}  // namespace vantle
