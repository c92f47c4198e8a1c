/*
 * Turns the raw preference values into usable privacy choices and back: reads fall back to a
 * default when nothing is stored, writes check the page's JSON before anything is saved. Two of
 * the choices are also carried out here, ending the session on a screen lock and clearing a copied
 * secret by timer. Both look the preference up when the event happens, so a change counts from the
 * next lock or copy without any notification.
 */
#include "settings/privacy.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace vantle {
namespace {

bool is_clipboard_clear_choice(std::uint64_t seconds) {
  return std::ranges::find(CLIPBOARD_CLEAR_CHOICES, seconds) != CLIPBOARD_CLEAR_CHOICES.end();
}

// Maps the store's error text to the "failed" kind, while refused() below is for input that never
// reached the store.
Result<void> saved(SaveResult result) {
  if (!result) return std::unexpected(command_error(ErrorKind::failed, result.error()));
  return {};
}

std::unexpected<CommandError> refused(std::string message) {
  return std::unexpected(command_error(ErrorKind::invalid_input, std::move(message)));
}

Result<bool> read_switch(const Json& enabled) {
  if (!enabled.is_boolean()) return refused("Choose on (true) or off (false).");
  return enabled.get<bool>();
}

}  // namespace

std::optional<std::uint64_t> clipboard_clear_sec(PreferencesRecord& preferences) {
  const auto stored = read_clipboard_clear_sec(preferences);
  if (stored && is_clipboard_clear_choice(*stored)) return stored;
  return std::nullopt;
}

bool locks_on_screen_lock(PreferencesRecord& preferences) {
  return read_lock_on_screen_lock(preferences).value_or(false);
}

bool shows_site_icons(PreferencesRecord& preferences) {
  return read_show_site_icons(preferences).value_or(true);
}

bool types_logins(PreferencesRecord& preferences) {
  return read_typing_enabled(preferences).value_or(true);
}

Result<void> choose_clipboard_clear(PreferencesRecord& preferences, const Json& seconds) {
  if (seconds.is_null()) return saved(set_clipboard_clear_sec(preferences, std::nullopt));
  // Only an exact whole number counts: 10.0 and "10" are refused like 15.
  if (!seconds.is_number_unsigned() || !is_clipboard_clear_choice(seconds.get<std::uint64_t>())) {
    return refused(
        "Unsupported clipboard clearing time. Choose Never, 10, 20, 30, 60 or 90 seconds.");
  }
  return saved(set_clipboard_clear_sec(preferences, seconds.get<std::uint64_t>()));
}

Result<void> choose_lock_on_screen_lock(PreferencesRecord& preferences, const Json& enabled) {
  auto chosen = read_switch(enabled);
  if (!chosen) return std::unexpected(chosen.error());
  return saved(set_lock_on_screen_lock(preferences, *chosen));
}

Result<void> choose_show_site_icons(PreferencesRecord& preferences, const Json& enabled) {
  auto chosen = read_switch(enabled);
  if (!chosen) return std::unexpected(chosen.error());
  return saved(set_show_site_icons(preferences, *chosen));
}

Result<void> choose_typing(PreferencesRecord& preferences, const Json& enabled) {
  auto chosen = read_switch(enabled);
  if (!chosen) return std::unexpected(chosen.error());
  return saved(set_typing_enabled(preferences, *chosen));
}

void end_session_on_screen_lock(SessionRecords& records, PreferencesRecord& preferences) {
  if (!locks_on_screen_lock(preferences)) return;
  // Must be read before clear_session, which wipes the token; asked afterwards, the answer would
  // be no and the pages would not be told.
  const bool held =
      records.session.with([](SessionState& session) { return !session.token.empty(); });
  clear_session(records, held ? SessionEndNotice::announced : SessionEndNotice::silent);
}

ClipboardClearing::~ClipboardClearing() {
  // The pending callback captures this object, so it must not outlive it.
  if (timer_) host_.cancel_timer(*timer_);
}

void ClipboardClearing::copied() {
  // The exchange empties timer_ before the early return below, so choosing never leaves no stale
  // id behind.
  if (auto earlier = std::exchange(timer_, std::nullopt)) host_.cancel_timer(*earlier);
  const auto seconds = clipboard_clear_sec(preferences_);
  if (!seconds) return;
  // With 30 chosen, a copy at 100 s is due at 130 s; another copy at 120 s cancels that and is due
  // at 150 s.
  const MonoTime deadline = host_.clock().monotonic() + std::chrono::seconds(*seconds);
  timer_ = host_.start_timer(deadline, [this] {
    // The timer has fired, so its id is dropped before a later copy or the destructor could try to
    // cancel it.
    timer_.reset();
    host_.clear_copied_text();
  });
}

}  // namespace vantle
