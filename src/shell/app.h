// The application: its state records, the command table and the reactions to
// desktop events, all running against a Host. Both the desktop build and the
// harness construct exactly this object.
#pragma once

#include <string_view>

#include "bw/bw_commands.h"
#include "bw/per_call_client.h"
#include "bw/resident_client.h"
#include "bw/session.h"
#include "command/dispatcher.h"
#include "core/guarded.h"
#include "host/host.h"
#include "host/launch_request.h"
#include "hotkey/hotkey.h"
#include "preferences/store.h"
#include "settings/flags.h"
#include "settings/privacy.h"
#include "settings/snapshot.h"
#include "settings/terms.h"
#include "shell/windows.h"
#include "typing/typing_commands.h"
#include "vault/background_sync.h"
#include "vault/vault_commands.h"
#include "vault/vault_state.h"

namespace vantle {

class App {
 public:
  explicit App(Host& host);

  // Process start: creates the configured overlay window, then runs the
  // one-time setup step. Fails only when the tray cannot be created. A start
  // for the settings opens them instead of showing the overlay.
  std::expected<void, std::string> start(LaunchRequest request = LaunchRequest::show);

  // A later start of the program handed its request over: the overlay is
  // shown (as by `show_main`) or toggled, the settings opened, or the
  // program quits.
  void on_launch(LaunchRequest request);

  // A call from a page; `reply` is called once, on the main thread.
  void invoke(std::string_view name, Json args, Reply reply);

  // Desktop events, all on the main thread.
  void on_tray_entry(std::string_view id);
  // A press or release of the registered global hotkey.
  void on_hotkey(bool pressed);
  // What carries the hotkey on this desktop, or what it bound, changed.
  void on_shortcut_service_changed(const ShortcutStatus& status);
  // True when the close is prevented; otherwise the host destroys the window.
  bool on_close_requested(std::string_view label);
  void on_window_destroyed(std::string_view label);
  // Whether a page may put what it read of the vault on the clipboard now:
  // not once the session it read it in has ended.
  bool copy_may_land();
  // A page put a copied secret on the clipboard.
  void on_secret_copied();
  // The screen locked or the machine is about to sleep.
  void on_screen_locked();
  // The origin the pages may show site icons from: the icon service of the
  // account's server as last reported (see settings/site_icon_service.h).
  std::optional<std::string> site_icon_origin();

  // The quit sequence: the session is wiped, the cache emptied, the
  // clipboard cleared of a copied secret and every bw process of ours
  // stopped, then exit 0.
  void quit();

  // For a process about to leave without joining its workers: ends the bw
  // children they may still be waiting for, which could otherwise hang on
  // for ever with the session token in their environment.
  static void stop_running_children();

 private:
  std::expected<void, std::string> setup();
  void register_commands();

  Host& host_;
  Dispatcher dispatcher_;

  // The state records. Flags and preferences are filled by the setup step,
  // which runs before any call is handled.
  AppFlagsState flags_;
  PreferencesRecord preferences_{PREFERENCES_LOCK_POISONED};
  Guarded<SessionState> session_{"session lock poisoned"};
  Guarded<AuthSnapshotState> snapshot_{"auth snapshot lock poisoned"};
  Guarded<VaultState> vault_{std::string(VAULT_LOCK_POISONED)};
  HotkeyRecord hotkey_{HOTKEY_LOCK_POISONED};

  // Every bw call goes through the resident client, which asks a child per
  // call for what its `bw serve` cannot answer.
  PerCallClient per_call_client_;
  ResidentClient vault_client_{host_, per_call_client_};
  BwCommandContext bw_context_;
  VaultContext vault_context_;
  BackgroundSync background_sync_{vault_context_};
  TermsContext terms_context_;
  SettingsContext settings_context_;
  WindowControl windows_;
  HotkeyContext hotkey_context_;
  TypingContext typing_context_;
  ClipboardClearing clipboard_clearing_{host_, preferences_};
};

}  // namespace vantle
