"""Vantle on a Wayland session (headless sway with XWayland). Without a
portal shortcut, a key bound to `vantle --toggle` brings the overlay up on
top and focused, and the settings say how to bind one; with the desktop
portal's GlobalShortcuts (Debian's frontend, the tests' backend) the program
binds its shortcut with the user's hotkey as preferred trigger, the
desktop's activation shows the overlay focused with the token it handed
over, the settings show the trigger the desktop reports, and a hotkey
recorded there is bound again through the portal. One tray icon per program
throughout."""
import json
import os
import subprocess
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

WAYLAND_TESTS = os.environ["WAYLAND_TESTS"]
PORTAL_LOG = os.environ["PORTAL_LOG"]
BACKEND = "org.freedesktop.impl.portal.desktop.vantletest"
OTHER = "Another application"


def sway_windows():
    done = subprocess.run([PYTHON, os.path.join(WAYLAND_TESTS, "sway_windows.py")], capture_output=True,
                          text=True, check=True, timeout=10)
    return {line.split("|")[0]: line.split("|") for line in done.stdout.splitlines()}


def wait_focused(title, timeout=10):
    """The compositor shows the window and gives it the keyboard."""
    wait_until(lambda: (sway_windows().get(title) or [None] * 3)[2] == "focused", timeout,
               f"sway to show {title!r} focused (windows: {sway_windows()})")


def wait_gone(title, timeout=10):
    wait_until(lambda: title not in sway_windows(), timeout, f"{title!r} to go (windows: {sway_windows()})")


def vantle(*options):
    """A later start of the program, as a key bound in the desktop runs it."""
    done = subprocess.run([VANTLE, *options], capture_output=True, text=True, timeout=20)
    expect(done.returncode == 0, f"vantle {' '.join(options)} ended with {done.returncode}: {done.stderr}")


def startup_id(title):
    """The startup id (or activation token) the window carries for the
    window manager, on its client leader."""
    leader = subprocess.run(["xprop", "-id", x_window(title), "WM_CLIENT_LEADER"], capture_output=True,
                            text=True, check=True, timeout=10).stdout.split()[-1]
    said = subprocess.run(["xprop", "-id", leader, "_NET_STARTUP_ID"], capture_output=True, text=True,
                          check=True, timeout=10).stdout
    return said.split("=", 1)[1].strip().strip('"') if "=" in said else None


def other_application():
    """A window of another program, which takes the focus when it maps."""
    process = subprocess.Popen([PYTHON, "-c", (
        "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
        f"w = Gtk.Window(title={OTHER!r}); w.set_default_size(800, 600); w.show_all(); Gtk.main()")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_focused(OTHER)
    return process


def settings_note():
    node = find(SETTINGS, "hotkey-service-note")
    return node.text() if node is not None and "showing" in node.states else None


def open_settings():
    vantle("--settings")
    wait_focused(SETTINGS)
    wait_until(lambda: find(SETTINGS, "appearance-select"), 15, "the settings page")


def close_settings():
    wm_close(x_window(SETTINGS))
    wait_gone(SETTINGS)


def portal_calls(name):
    try:
        with open(PORTAL_LOG, encoding="utf-8") as source:
            return [call for call in map(json.loads, source) if call["call"] == name]
    except FileNotFoundError:
        return []


def preferred_triggers():
    return [properties.get("preferred_trigger") for call in portal_calls("BindShortcuts")
            for shortcut_id, properties in call["shortcuts"] if shortcut_id == "toggle"]


def press_portal_shortcut(token):
    """The desktop sees its bound keys pressed and tells the portal."""
    subprocess.run(["gdbus", "call", "--session", "--dest", BACKEND, "--object-path",
                    "/org/freedesktop/portal/desktop", "--method", "org.vantle.ShortcutsDesktop.Press", token],
                   check=True, capture_output=True, timeout=10)


def start_portal(desktop):
    desktop._start("shortcuts backend", [PYTHON, os.path.join(WAYLAND_TESTS, "shortcuts_backend.py"), PORTAL_LOG],
                   ready=PORTAL_LOG + ".ready")
    desktop._start("portal", ["/usr/libexec/xdg-desktop-portal"],
                   env=dict(os.environ, XDG_DESKTOP_PORTAL_DIR=WAYLAND_TESTS, XDG_CURRENT_DESKTOP="vantletest"))

    def offers_shortcuts():
        done = subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.freedesktop.portal.Desktop",
                               "--object-path", "/org/freedesktop/portal/desktop"], capture_output=True, text=True,
                              timeout=10)
        return "org.freedesktop.portal.GlobalShortcuts" in done.stdout
    wait_until(offers_shortcuts, 15, "the portal to offer GlobalShortcuts")


@journey
def without_a_portal_shortcut_the_desktops_own_key_runs_vantle_toggle(desktop, _):
    write_preferences()
    write_account("unauthenticated", {"unauthenticated": SIGNED_OUT})
    desktop.start_tray_watcher()
    app = App().start()
    wait_focused(OVERLAY, 30)
    wait_focus(OVERLAY, "login-client-id")
    vantle("--toggle")
    wait_gone(OVERLAY)
    other = other_application()
    try:
        vantle("--toggle")
        wait_focused(OVERLAY)
        type_text("abc")
        wait_until(lambda: find(OVERLAY, "login-client-id").text() == "abc", 5, "the typed text in the overlay")
        vantle("--toggle")
        wait_gone(OVERLAY)
        wait_focused(OTHER)
    finally:
        other.terminate()
        other.wait()
    open_settings()
    wait_until(lambda: "vantle --toggle" in (settings_note() or ""), 10,
               f"the settings to say how to bind a key (note: {settings_note()!r})")
    expect(find(SETTINGS, "hotkey-record-button") is None,
           "the settings offer to record a hotkey that nothing can carry")
    expect(len(tray_items()) == 1, f"tray items: {tray_items()}")
    vantle("--quit")
    expect(app.wait_exit(15, "the program to quit") == 0, "--quit ended the program with an error")


@journey
def the_desktops_shortcut_shows_the_overlay_focused(desktop, _):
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
    other = other_application()
    try:
        press_portal_shortcut("activation-token-1")
        wait_focused(OVERLAY)
        expect(startup_id(OVERLAY) == "activation-token-1",
               f"the overlay carries {startup_id(OVERLAY)!r}, not the desktop's activation token")
        wait_focus(OVERLAY, "login-client-id")
        press_portal_shortcut("activation-token-2")
        wait_gone(OVERLAY)
        wait_focused(OTHER)
    finally:
        other.terminate()
        other.wait()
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
