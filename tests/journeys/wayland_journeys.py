"""Vantle on a Wayland session (headless sway with XWayland) with the
desktop portal's GlobalShortcuts (Debian's frontend, the tests' backend):
the program binds its shortcut with the user's hotkey as preferred trigger,
the desktop's activation shows the overlay focused with the token it handed
over, the settings show the trigger the desktop reports, and a hotkey
recorded there is bound again through the portal. One tray icon per program
throughout. (Without a portal shortcut: toggle_journeys.py.)"""
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)
from waylandkit import *  # noqa: F401,F403  (windows and the portal on sway)


@journey
def the_desktops_shortcut_shows_the_overlay_focused(desktop, _):
    write_preferences()
    write_account("unauthenticated", {"unauthenticated": SIGNED_OUT})
    start_portal(desktop)
    desktop.start_tray_watcher()
    app = App().start()
    wait_focused(OVERLAY, 30)
    wait_until(preferred_triggers, 15, "the program to bind its shortcut")
    expect(preferred_triggers() == ["ALT+SHIFT+p"], f"preferred triggers: {preferred_triggers()}")
    description = portal_calls("BindShortcuts")[0]["shortcuts"][0][1].get("description")
    expect(description == "Show or hide the Vantle overlay", f"the shortcut's description: {description!r}")
    vantle("--toggle")
    wait_gone(OVERLAY)
    activations_toggle_the_overlay("activation-token-1", "activation-token-2")
    return app


@journey
def a_hotkey_recorded_in_the_settings_is_bound_again_through_the_portal(desktop, app):
    open_settings()
    wait_until(lambda: settings_note() == "Desktop shortcut: Press ALT+SHIFT+p", 10,
               f"the settings to show the desktop's trigger (note: {settings_note()!r})")
    tab_to(SETTINGS, "hotkey-record-button")
    key("Return")
    end = time.monotonic() + 10
    while (read_preferences() or {}).get("hotkey") != "Control+Alt+K":
        expect(time.monotonic() < end, f"Ctrl+Alt+K was not recorded; preferences: {read_preferences()}")
        key("ctrl+alt+k")
        time.sleep(0.3)
    wait_until(lambda: preferred_triggers()[-1:] == ["CTRL+ALT+k"], 10,
               f"the program to bind Ctrl+Alt+K (preferred triggers: {preferred_triggers()})")
    wait_until(lambda: settings_note() == "Desktop shortcut: Press CTRL+ALT+k", 10,
               f"the settings to show the new trigger (note: {settings_note()!r})")
    close_settings()
    press_portal_shortcut("activation-token-3")
    wait_focused(OVERLAY)
    expect(len(tray_items()) == 1, f"tray items: {tray_items()}")
    vantle("--quit")
    expect(app.wait_exit(15, "the program to quit") == 0, "--quit ended the program with an error")


if __name__ == "__main__":
    sys.exit(run_journeys("Wayland journeys"))
