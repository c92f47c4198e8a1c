"""What the Wayland journeys share: the compositor's view of the windows
(sway's tree), later starts of the program as a key bound in the desktop
runs it, the settings' hotkey line, and the desktop portal with its
GlobalShortcuts (Debian's frontend with the tests' backend, or the stand-in
for newer frontends), whose calls land in $PORTAL_LOG."""
import json
import os
import subprocess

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


def activations_toggle_the_overlay(token, again_token):
    """Over another application, the desktop's activation with `token`
    shows the overlay focused, carrying that token; the next one hides it
    and the other application has the focus again."""
    other = other_application()
    try:
        press_portal_shortcut(token)
        wait_focused(OVERLAY)
        expect(startup_id(OVERLAY) == token,
               f"the overlay carries {startup_id(OVERLAY)!r}, not the desktop's activation token {token!r}")
        wait_focus(OVERLAY, "login-client-id")
        press_portal_shortcut(again_token)
        wait_gone(OVERLAY)
        wait_focused(OTHER)
    finally:
        other.terminate()
        other.wait()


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


def start_newer_portal(desktop, *options):
    """The stand-in for the portal frontends that demand an app id
    (tests/desktop/wayland/newer_portal.py), in place of any portal running,
    with a log of its own calls only."""
    desktop.stop("portal")
    desktop.stop("shortcuts backend")
    for stale in (PORTAL_LOG, PORTAL_LOG + ".ready"):
        if os.path.exists(stale):
            os.remove(stale)
    desktop._start("portal", [PYTHON, os.path.join(WAYLAND_TESTS, "newer_portal.py"), PORTAL_LOG, *options],
                   ready=PORTAL_LOG + ".ready")
