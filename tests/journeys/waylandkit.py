"""What the Wayland journeys share: the compositor's view of the windows
(sway's tree; on mutter, which manages the X windows as an EWMH window
manager, the X side), the user's pointer and clicks, the monitors, later
starts of the program as a key bound in the desktop runs it, the settings'
hotkey line, and the desktop portal with its GlobalShortcuts (Debian's
frontend with the tests' backend, or the stand-in for newer frontends),
whose calls land in $PORTAL_LOG."""
import json
import os
import re
import subprocess

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

WAYLAND_TESTS = os.environ["WAYLAND_TESTS"]
PORTAL_LOG = os.environ["PORTAL_LOG"]
# sway or mutter (run_wayland_journey.sh).
DESKTOP = os.environ["JOURNEY_DESKTOP"]
BACKEND = "org.freedesktop.impl.portal.desktop.vantletest"
OTHER = "Another application"


def sway_windows():
    done = subprocess.run([PYTHON, os.path.join(WAYLAND_TESTS, "sway_windows.py")], capture_output=True,
                          text=True, check=True, timeout=10)
    return {line.split("|")[0]: line.split("|") for line in done.stdout.splitlines()}


def wait_focused(title, timeout=10):
    """The compositor shows the window and gives it the keyboard."""
    if DESKTOP != "sway":
        wait_active(title, timeout)
        return
    wait_until(lambda: (sway_windows().get(title) or [None] * 3)[2] == "focused", timeout,
               f"sway to show {title!r} focused (windows: {sway_windows()})")


def wait_gone(title, timeout=10):
    if DESKTOP != "sway":
        wait_unmapped(title, timeout)
        return
    wait_until(lambda: title not in sway_windows(), timeout, f"{title!r} to go (windows: {sway_windows()})")


def window_area(title):
    """(x, y, width, height) of the shown window, as the compositor has it."""
    if DESKTOP != "sway":
        return geometry(title)
    found = sway_windows().get(title)
    expect(found is not None, f"sway shows no {title!r} window (windows: {sway_windows()})")
    return tuple(int(value) for value in found[3].split(","))


def monitors():
    """[(x, y, width, height)] of the monitors, as X clients see them."""
    listed = subprocess.run(["xrandr", "--listmonitors"], capture_output=True, text=True, check=True,
                            timeout=10).stdout
    found = re.findall(r"(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", listed)
    return sorted((int(x), int(y), int(width), int(height)) for width, height, x, y in found)


def point_at(x, y):
    """The user moves the pointer there. sway's own cursor moves (its
    `seat cursor` command leaves the focus where it was, where a hand on the
    mouse takes it to the output under the pointer: the output is focused as
    that does); mutter's headless backend has no pointer to move, so the
    pointer moves where its X clients see it, through XWayland."""
    if DESKTOP == "sway":
        swaymsg("seat", "-", "cursor", "set", str(x), str(y))
        outputs = json.loads(swaymsg("-t", "get_outputs", "--raw"))
        under = [output["name"] for output in outputs
                 if output["rect"]["x"] <= x < output["rect"]["x"] + output["rect"]["width"]
                 and output["rect"]["y"] <= y < output["rect"]["y"] + output["rect"]["height"]]
        expect(under, f"no output at {x},{y}")
        swaymsg("focus", "output", under[0])
    else:
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=10)


def bring_forward(title, covering=None):
    """The user brings the window forward: on sway with a click on it, where
    the window `covering` it does not hide it; on mutter, whose input comes
    from its own devices and not from XWayland's, through the window list
    (an EWMH activation request, as the task switcher makes)."""
    if DESKTOP != "sway":
        subprocess.run(["xdotool", "windowactivate", x_window(title)], check=True, timeout=10)
        return
    x, y, width, height = window_area(title)
    hidden = window_area(covering) if covering else (0, 0, 0, 0)
    spots = [(x + 20, y + 20), (x + width - 20, y + 20), (x + 20, y + height - 20), (x + width - 20, y + height - 20)]
    free = [(px, py) for px, py in spots
            if not (hidden[0] <= px < hidden[0] + hidden[2] and hidden[1] <= py < hidden[1] + hidden[3])]
    expect(free, f"{covering!r} {hidden} hides every corner of {title!r} {(x, y, width, height)}")
    swaymsg("seat", "-", "cursor", "set", str(free[0][0]), str(free[0][1]))
    swaymsg("seat", "-", "cursor", "press", "button1")
    swaymsg("seat", "-", "cursor", "release", "button1")


def swaymsg(*arguments):
    return subprocess.run(["swaymsg", *arguments], capture_output=True, text=True, check=True, timeout=10).stdout


def vantle(*options):
    """A later start of the program, as a key bound in the desktop runs it."""
    done = subprocess.run([VANTLE, *options], capture_output=True, text=True, timeout=20)
    expect(done.returncode == 0, f"vantle {' '.join(options)} ended with {done.returncode}: {done.stderr}")


def start_unlocked(master, token, items):
    """The program started over a locked vault, unlocked with `master` on
    its first overlay, which then hides again."""
    locked_vault(master, token, items)
    app = App().start()
    wait_focused(OVERLAY, 30)
    unlock_with(master)
    vantle("--toggle")
    wait_gone(OVERLAY)
    return app


def startup_id(title):
    """The startup id (or activation token) the window carries for the
    window manager, on its client leader."""
    leader = subprocess.run(["xprop", "-id", x_window(title), "WM_CLIENT_LEADER"], capture_output=True,
                            text=True, check=True, timeout=10).stdout.split()[-1]
    said = subprocess.run(["xprop", "-id", leader, "_NET_STARTUP_ID"], capture_output=True, text=True,
                          check=True, timeout=10).stdout
    return said.split("=", 1)[1].strip().strip('"') if "=" in said else None


def other_application():
    """A window of another program, which takes the focus when it maps: a
    Wayland one on sway, an X one on mutter, where the tests read the focus
    through XWayland."""
    env = dict(os.environ, GDK_BACKEND="wayland" if DESKTOP == "sway" else "x11")
    process = subprocess.Popen([PYTHON, "-c", (
        "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
        f"w = Gtk.Window(title={OTHER!r}); w.set_default_size(800, 600); w.show_all(); Gtk.main()")],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def portal_offers(interface):
    done = subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.freedesktop.portal.Desktop",
                           "--object-path", "/org/freedesktop/portal/desktop"], capture_output=True, text=True,
                          timeout=10)
    return f"org.freedesktop.portal.{interface}" in done.stdout


def start_portal(desktop):
    desktop._start("shortcuts backend", [PYTHON, os.path.join(WAYLAND_TESTS, "shortcuts_backend.py"), PORTAL_LOG],
                   ready=PORTAL_LOG + ".ready")
    desktop._start("portal", ["/usr/libexec/xdg-desktop-portal"],
                   env=dict(os.environ, XDG_DESKTOP_PORTAL_DIR=WAYLAND_TESTS, XDG_CURRENT_DESKTOP="vantletest"))
    wait_until(lambda: portal_offers("GlobalShortcuts"), 15, "the portal to offer GlobalShortcuts")


def start_typing_portal(desktop):
    """Debian's portal with the test's RemoteDesktop backend alone
    (tests/desktop/wayland/remote_desktop_backend.py)."""
    desktop._start("typing backend", [PYTHON, os.path.join(WAYLAND_TESTS, "remote_desktop_backend.py"), PORTAL_LOG],
                   ready=PORTAL_LOG + ".ready")
    desktop._start("portal", ["/usr/libexec/xdg-desktop-portal"],
                   env=dict(os.environ, XDG_DESKTOP_PORTAL_DIR=os.path.join(WAYLAND_TESTS, "typing-portal"),
                            XDG_CURRENT_DESKTOP="vantletest"))
    wait_until(lambda: portal_offers("RemoteDesktop"), 15, "the portal to offer RemoteDesktop")


def answer_typing_requests(allow):
    """What the user answers when the desktop asks whether the program may type."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.desktop.vantletyping",
                    "--object-path", "/org/freedesktop/portal/desktop", "--method",
                    "org.vantle.RemoteDesktopUser.Answer", "true" if allow else "false"],
                   check=True, capture_output=True, timeout=10)


def start_newer_portal(desktop, *options):
    """The stand-in for the portal frontends that demand an app id
    (tests/desktop/wayland/newer_portal.py), in place of any portal running,
    with a log of its own calls only."""
    desktop.stop("portal")
    desktop.stop("shortcuts backend")
    desktop.stop("typing backend")
    for stale in (PORTAL_LOG, PORTAL_LOG + ".ready"):
        if os.path.exists(stale):
            os.remove(stale)
    desktop._start("portal", [PYTHON, os.path.join(WAYLAND_TESTS, "newer_portal.py"), PORTAL_LOG, *options],
                   ready=PORTAL_LOG + ".ready")
