"""The settings window opened from the tray: a recorded hotkey replaces the
old one, also after Quit and a new start; the session timeout is saved; the
theme follows in every open window; launch at login writes and removes the
autostart entry. The vault is unlocked first, so that the secrets scan at
the end has something to find."""
import os
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

MASTER = "Tr0ub4dor&3-settings"
TOKEN = "N4XxkPq7Rr2Ws9Lm1Zt8Vb3Yc6Hd5Jf0Ge4Ka7Mn2Qp9Sx1Uw8Tv3Ry6Bz5Cx0DaEeFfGgHhIiJjKkLlMmNnOoPpQqRrSs=="
PASSWORD = "mail-Rr5%yU8pQ2"
ITEMS = [{"id": "m1", "name": "Mailbox", "type": 1,
          "login": {"username": "ada@mail.example", "password": PASSWORD, "uris": [{"uri": "https://mail.example"}]}}]
SECRETS = {"master password": MASTER, "session token": TOKEN, "item password": PASSWORD}
NEW_HOTKEY = "ctrl+alt+k"


def open_settings():
    tray_click("Settings")
    wait_active(SETTINGS)
    # The page has loaded once its controls are on the accessibility bus.
    wait_until(lambda: find(SETTINGS, "hotkey-record-button"), 15, "the settings page")


@journey
def unlock_and_copy(desktop, _):
    desktop.start_tray_watcher()
    desktop.start_notifications()
    write_preferences()
    locked_vault(MASTER, TOKEN, ITEMS)
    app = App().start()
    wait_active(OVERLAY, 30)
    wait_focus(OVERLAY, "unlock-password")
    type_text(MASTER)
    key("Return")
    wait_focus(OVERLAY, "search-input", 20)
    type_text("mai")
    press_until_clipboard("Return", PASSWORD, what="the Mailbox password")
    wait_unmapped(OVERLAY)
    return app


@journey
def a_recorded_hotkey_replaces_the_old_one(desktop, app):
    open_settings()
    tab_to(SETTINGS, "hotkey-record-button")
    key("Return")
    # Until the recording has begun the chord means nothing to anyone; then
    # it is recorded and saved.
    end = time.monotonic() + 10
    while (read_preferences() or {}).get("hotkey") != "Control+Alt+K":
        expect(time.monotonic() < end, f"Ctrl+Alt+K was not recorded; preferences: {read_preferences()}")
        key(NEW_HOTKEY)
        time.sleep(0.3)
    expect(not mapped(OVERLAY), "the chord toggled the overlay while it was being recorded")
    expect(toggles_overlay(NEW_HOTKEY), "Ctrl+Alt+K does not toggle the overlay")
    expect(not toggles_overlay(DEFAULT_HOTKEY), "Alt+Shift+P still shows the overlay")
    return app


@journey
def the_session_timeout_is_saved(desktop, app):
    if active_window_name() != SETTINGS:
        open_settings()
    tab_to(SETTINGS, "timeout-select")
    key("4")  # "4 hrs", picked by its first letter as in any list
    wait_until(lambda: (read_preferences() or {}).get("session_ttl_min") == 240, 10,
               f"the timeout of 4 hours in the preferences ({read_preferences()})")
    expect(selected_option(SETTINGS, "timeout-select") == "4 hrs",
           f"the select shows {selected_option(SETTINGS, 'timeout-select')!r}")
    return app


def themed(windows, dark):
    """Waits until every window, listed from the bottom of the stack to the
    top, is drawn in the dark or the light theme."""
    def looks():
        return {title: brightness(title, windows[index + 1:]) for index, title in enumerate(windows)}

    def probe():
        seen = looks()
        return seen if all((value < 110) if dark else (value > 150) for value in seen.values()) else None
    theme = "dark" if dark else "light"
    try:
        return wait_until(probe, 10, f"every window in the {theme} theme")
    except Failure:
        raise Failure(f"not every window turned {theme}: brightness " +
                      ", ".join(f"{title} {value:.0f}" for title, value in looks().items()))


def pick_appearance(letter):
    wait_active(SETTINGS)
    tab_to(SETTINGS, "appearance-select")
    key(letter)


@journey
def the_theme_follows_in_every_open_window(desktop, app):
    # The terms window, opened from the settings as any user can.
    tab_to(SETTINGS, "terms-button")
    key("Return")
    wait_active(TERMS)
    wait_until(lambda: find(TERMS, "terms-close"), 10, "the terms page in its accepted state")
    # Side by side, as far as the screen allows; the overlay, shown last,
    # stays above the others.
    move(SETTINGS, 0, 0)
    move(TERMS, 720, 0)
    key(NEW_HOTKEY)
    wait_active(OVERLAY)
    windows = (SETTINGS, TERMS, OVERLAY)
    before = themed(windows, dark=False)
    # Choosing in the settings moves the focus there; the overlay, which
    # shows its search, steps aside, and is shown again to be looked at.
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(SETTINGS)], check=True, timeout=10)
    pick_appearance("d")
    wait_until(lambda: brightness(SETTINGS, (TERMS,)) < 110, 10, "the settings page to turn dark")
    if not mapped(OVERLAY):
        key(NEW_HOTKEY)
        wait_active(OVERLAY)
    after = themed(windows, dark=True)
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(SETTINGS)], check=True, timeout=10)
    pick_appearance("l")
    if not mapped(OVERLAY):
        key(NEW_HOTKEY)
        wait_active(OVERLAY)
    themed(windows, dark=False)
    print("     brightness light " + ", ".join(f"{t} {v:.0f}" for t, v in before.items()) +
          "; dark " + ", ".join(f"{t} {v:.0f}" for t, v in after.items()))
    key("Escape")
    wait_unmapped(OVERLAY)
    return app


@journey
def launch_at_login_writes_then_removes_the_autostart_entry(desktop, app):
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(SETTINGS)], check=True, timeout=10)
    wait_active(SETTINGS)
    expect(not os.path.exists(AUTOSTART), "an autostart entry exists before launch at login was switched on")
    tab_to(SETTINGS, "launch-at-login")
    key("space")
    wait_until(lambda: os.path.exists(AUTOSTART), 10, "the autostart entry")
    with open(AUTOSTART, encoding="utf-8") as source:
        entry = source.read()
    expect(f"Exec={os.path.realpath(VANTLE)}" in entry, f"the entry does not start the program:\n{entry}")
    wait_until(lambda: {"checked", "enabled"} <= find(SETTINGS, "launch-at-login").states, 5,
               "the switch to show on")
    # The switch is disabled while its request runs, and so loses the focus.
    tab_to(SETTINGS, "launch-at-login")
    key("space")
    wait_until(lambda: not os.path.exists(AUTOSTART), 10, "the autostart entry to go")
    return app


@journey
def signing_out_leaves_only_the_sign_in_form(desktop, app):
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(SETTINGS)], check=True, timeout=10)
    wait_active(SETTINGS)
    tab_to(SETTINGS, "logout-button")
    key("Return")
    wait_unmapped(SETTINGS)
    wait_until(lambda: calls("logout"), 10, "bw logout")
    expect(account_state() == "unauthenticated", "bw logout did not succeed")
    # The overlay offers the sign-in form, not the search of the old vault.
    key(NEW_HOTKEY)
    wait_active(OVERLAY)
    wait_focus(OVERLAY, "login-client-id")
    key(NEW_HOTKEY)
    wait_unmapped(OVERLAY)
    return app


@journey
def the_hotkey_and_timeout_survive_a_restart(desktop, app):
    quit_from_tray(app)
    stored = read_preferences()
    expect(stored["hotkey"] == "Control+Alt+K" and stored["session_ttl_min"] == 240,
           f"preferences after Quit: {stored}")
    app = App().start()
    # The configured overlay is on screen at start, with the sign-in form:
    # the account stays signed out.
    wait_active(OVERLAY, 30)
    wait_focus(OVERLAY, "login-client-id")
    expect(toggles_overlay(NEW_HOTKEY), "Ctrl+Alt+K does not toggle the overlay after a restart")
    # From a hidden overlay (the overlay's own page takes Alt+Shift+P too).
    key(NEW_HOTKEY)
    wait_unmapped(OVERLAY)
    expect(not toggles_overlay(DEFAULT_HOTKEY), "Alt+Shift+P shows the overlay after a restart")
    open_settings()
    wait_until(lambda: selected_option(SETTINGS, "timeout-select") == "4 hrs", 10,
               f"the settings to show the 4-hour timeout (shown: {selected_option(SETTINGS, 'timeout-select')!r})")
    quit_from_tray(app)
    return app


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("settings journeys"))
