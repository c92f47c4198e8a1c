/*
 * Wires the state records, the command table and the windows together and routes every outside
 * event to the part that handles it. Page calls go through the dispatcher, while desktop events
 * arrive as methods that call the windows, hotkey, typing or session code directly. The contexts
 * hold references to the records owned here, so all parts see the same state. start() must run
 * before calls are handled, because its setup step fills the flags and preferences.
 */
#include "shell/app.h"

#include <cstdio>
#include <future>
#include <string>
#include <utility>

#include "bw/check.h"
#include "bw/child_process.h"
#include "core/identity.h"
#include "core/paths.h"
#include "core/text.h"
#include "hotkey/commands.h"
#include "settings/bw_program.h"
#include "settings/privacy.h"
#include "settings/site_icon_service.h"
#include "settings/timeout.h"
#include "shell/window_config.h"
#include "vault/vault_cache.h"

namespace vantle {

// Members are initialised in the order the class declares them, so the records come before the
// contexts that refer to them. The callbacks capture `this` and some use windows_, which is built
// after the contexts holding them; they may be stored during construction but not called.
App::App(Host& host)
    : host_(host),
      dispatcher_(host),
      bw_context_{SessionRecords{
                      session_, snapshot_, host,
                      [this](std::uint64_t generation) { clear_vault_cache(vault_, generation); },
                      vault_client_},
                  [this] { return session_ttl_min(preferences_, flags_); }, host},
      vault_context_{bw_context_.records, vault_, host.clock()},
      terms_context_{
          preferences_, host.clock(),
          [this](bool hide_terms_window) { windows_.continue_to_overlay(hide_terms_window); },
          [this] { windows_.hide_terms_window(); }},
      settings_context_{snapshot_,
                        preferences_,
                        flags_,
                        [this]() -> std::optional<long long> {
                          auto last_sync = read_last_sync(vault_);
                          if (!last_sync) return std::nullopt;
                          return static_cast<long long>(*last_sync);
                        },
                        [this] { return current_token(bw_context_.records).has_value(); },
                        [this] { return current_hotkey(hotkey_); },
                        host},
      windows_(host, preferences_,
               [this] {
                 // The session is checked first, then the background sync hears of the overlay.
                 revalidate_session(bw_context_);
                 background_sync_.overlay_shown();
               }),
      hotkey_context_{preferences_, hotkey_, host, [this] { windows_.toggle_overlay_window(); }},
      typing_context_{bw_context_.records,
                      vault_,
                      preferences_,
                      host,
                      [this] { windows_.hide_overlay(); },
                      [this] { windows_.show_overlay(); }} {
  // Left to the body because the commands keep references to contexts that must all be built by
  // then.
  register_commands();
}

void App::register_commands() {
  register_bw_check_command(dispatcher_, vault_client_);
  register_bw_commands(dispatcher_, bw_context_);
  register_flag_commands(dispatcher_, flags_);
  register_vault_commands(dispatcher_, vault_context_);
  register_terms_commands(dispatcher_, terms_context_);
  register_settings_commands(dispatcher_, settings_context_);
  register_window_commands(dispatcher_, windows_, host_);
  register_hotkey_commands(dispatcher_, hotkey_context_);
  register_typing_commands(dispatcher_, typing_context_);

  dispatcher_.add(command("quit_app", RunsOn::main, [this] { quit(); }));
  // Answers once the notification server has: a page that learns the
  // notification went nowhere shows the message itself.
  dispatcher_.add(command(
      "notify_system_error", RunsOn::task, args(arg::text("message")),
      [this](const std::string& message) -> std::expected<void, std::string> {
        const std::string_view body = trim(message);
        // A blank message counts as handled, and no notification is sent.
        if (body.empty()) return {};
        // The host answers through a callback, and this promise turns that into a value to wait
        // for. The wait blocks, which is why the command runs as a task and not on the main
        // thread.
        std::promise<bool> answered;
        std::future<bool> delivered = answered.get_future();
        host_.notify(PRODUCT_NAME, body, [answered = std::move(answered)](bool taken) mutable {
          answered.set_value(taken);
        });
        bool taken = false;
        try {
          taken = delivered.get();
        } catch (const std::future_error&) {
          // The desktop dropped the answer unsent (it is quitting): not delivered.
        }
        if (!taken) {
          return std::unexpected(std::string("The notification was not delivered"));
        }
        return {};
      }));
}

std::expected<void, std::string> App::start(LaunchRequest request) {
  WindowConfig overlay = main_window_config();
  const bool settings = request == LaunchRequest::settings;
  // The overlay stays on top of everything: it must not cover the settings.
  if (settings) overlay.flags.visible = false;
  if (auto created = host_.create_window(overlay); !created) return created;
  // Setup loads the preferences, so the terms check below has to follow it.
  if (auto ready = setup(); !ready) return ready;
  // Without accepted terms the settings are not opened, even when they were asked for.
  if (settings && is_terms_version_accepted(preferences_, TERMS_VERSION)) {
    (void)windows_.open_settings_window();
  }
  return {};
}

void App::on_launch(LaunchRequest request) {
  switch (request) {
    case LaunchRequest::show:
      windows_.show_main();
      break;
    case LaunchRequest::toggle:
      windows_.toggle_overlay_window();
      break;
    case LaunchRequest::settings:
      (void)windows_.open_settings_window();
      break;
    case LaunchRequest::quit:
      quit();
      break;
  }
}

std::expected<void, std::string> App::setup() {
  flags_ = read_app_flags();
  *preferences_.lock() = load_preferences(process_environment, [](std::string_view said) {
    // The view need not end in a null character, so its length is passed as the precision.
    std::fprintf(stderr, "vantle: %.*s\n", static_cast<int>(said.size()), said.data());
  });
  if (auto tray =
          host_.create_tray({{"toggle", "Toggle"}, {"settings", "Settings"}, {"quit", "Quit"}});
      !tray) {
    return tray;
  }
  setup_hotkey(hotkey_context_);
  // Needs the loaded preferences. Later changes of the choice switch the listening through the
  // settings command.
  if (locks_on_screen_lock(preferences_)) host_.watch_screen_lock(true);
  apply_bw_program_choice(preferences_);
  windows_.require_terms_accepted();
  return {};
}

void App::invoke(std::string_view name, Json args, Reply reply) {
  dispatcher_.dispatch(name, std::move(args), std::move(reply));
}

void App::on_tray_entry(std::string_view id) {
  if (id == "toggle") windows_.toggle_overlay_window();
  if (id == "settings") (void)windows_.open_settings_window();
  if (id == "quit") quit();
}

void App::on_hotkey(bool pressed) { on_hotkey_event(hotkey_context_, pressed); }

void App::on_shortcut_service_changed(const ShortcutStatus& status) {
  // Qualified because the member of the same name hides the free function; unqualified, the call
  // would look only at the member.
  vantle::on_shortcut_service_changed(host_, status);
}

bool App::on_close_requested(std::string_view label) {
  // A hotkey recording belongs to the settings window, so it ends as soon as closing is requested,
  // whether or not windows_ then prevents the close.
  if (label == SETTINGS_WINDOW) end_recording_on_settings_close(hotkey_context_);
  return windows_.on_close_requested(label);
}

void App::on_window_destroyed(std::string_view label) {
  // Covers a window that goes without a close request. After an ordinary close this is the second
  // call, so ending a recording has to tolerate being repeated.
  if (label == SETTINGS_WINDOW) end_recording_on_settings_close(hotkey_context_);
}

void App::quit() {
  // The session is wiped before the client stops, and exit comes last so that both have been done
  // by then.
  clear_session(bw_context_.records);
  vault_client_.shut_down();
  host_.exit(0);
}

bool App::copy_may_land() { return page_copy_may_land(bw_context_.records); }

void App::on_secret_copied() { clipboard_clearing_.copied(); }

void App::on_screen_locked() {
  // Typing is told of every lock, whereas the next call does nothing unless the user chose to end
  // the session.
  note_screen_locked(typing_context_);
  end_session_on_screen_lock(bw_context_.records, preferences_);
}

std::optional<std::string> App::site_icon_origin() {
  auto service = site_icon_service(read_snapshot(snapshot_).server_url);
  if (!service) return std::nullopt;
  // The explicit move is needed because a member of a local is not moved from automatically on
  // return.
  return std::move(service->origin);
}

void App::stop_running_children() { vantle::stop_running_children(); }

}  // namespace vantle
