"""Drives build/vantle as a user does: keys and text go in through the X
server (xdotool), the tray menu is clicked over D-Bus as a panel would, and
every result is read from outside the program: the clipboard (xclip), the
windows and the focus (xdotool, xwininfo), the screen's pixels, what the
program's windows tell the accessibility bus (AT-SPI, as a screen reader
reads them), the notification and tray stubs' logs, the files under the
private home and the fake bw's call log. No WebDriver, no test pages.

Run by run_journey.sh, which sources tests/desktop/lib.sh (private home and
XDG directories, fake browser, cleanup) and starts the window manager, or by
run_wayland_journey.sh, which starts a Wayland compositor with XWayland
instead (the program's windows are X windows there too).
"""
import ctypes
import functools
import json
import os
import signal
import subprocess
import sys
import time
import traceback

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Atspi, Gdk, Gio, GLib  # noqa: E402

import pagekit  # noqa: E402
# The page tests' file, clipboard and window helpers, also for the scripts.
from pagekit import (BW_LOG, PREFERENCES, SCRATCH, SOURCE_DIR, TERMS_VERSION, VANTLE,  # noqa: E402,F401
                     Failure, SecondLayout, browser_calls, bw_calls, clipboard, expect, notifications, read_preferences,
                     set_clipboard, totp_code, wait_until, wm_close, write_preferences, x_window)

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
DESKTOP_TESTS = os.path.join(SOURCE_DIR, "tests", "desktop")
NOTES = os.environ["NOTES"]
HOME = os.environ["HOME"]
CONFIG_HOME = os.environ["XDG_CONFIG_HOME"]
AUTOSTART = os.path.join(CONFIG_HOME, "autostart", "app.vantle.desktop")
# The program's own temporary directory: a secret written there is found.
APP_TMP = os.path.join(SCRATCH, "app-tmp")
# The fake bw's account and scenarios hold the test secrets: they live beside
# the private home, not in it.
ACCOUNT = os.path.join(SCRATCH, "bw-account")
ITEMS_TRAY = os.path.join(SCRATCH, "tray-items")

OVERLAY = "Vantle"
SETTINGS = "Settings"
TERMS = "Terms & License"
DEFAULT_HOTKEY = "alt+shift+p"


# Keyboard, through the X server.

def key(*chords):
    subprocess.run(["xdotool", "key", "--delay", "40", *chords], check=True, timeout=20)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=30)


# Windows, as the X server and the window manager see them.

def mapped(title):
    return x_window(title) is not None


def active_window_name():
    done = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True, text=True,
                          timeout=10)
    return done.stdout.strip() if done.returncode == 0 else None


def wait_active(title, timeout=15):
    wait_until(lambda: mapped(title) and active_window_name() == title, timeout,
               f"the {title!r} window to be mapped and active (active: {active_window_name()!r})")


def wait_unmapped(title, timeout=10):
    wait_until(lambda: not mapped(title), timeout, f"the {title!r} window to go")


def geometry(title):
    """(x, y, width, height) on the screen of the mapped window with this
    title (its content, without the window manager's frame)."""
    window = x_window(title)
    expect(window is not None, f"no {title!r} window is mapped")
    done = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True, timeout=10)
    values = {}
    for line in done.stdout.splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def move(title, x, y):
    """Moves a window, as a user drags it by its title bar."""
    subprocess.run(["xdotool", "windowmove", x_window(title), str(x), str(y)], check=True, timeout=10)
    wait_until(lambda: abs(geometry(title)[0] - x) < 40 and abs(geometry(title)[1] - y) < 40, 5,
               f"the {title!r} window to move to {x},{y}")


def pixel(x, y):
    """The (red, green, blue) of one screen pixel."""
    pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, 1, 1)
    data = pixbuf.get_pixels()
    return data[0], data[1], data[2]


def brightness(title, covering=()):
    """The mean brightness (0-255) of a grid of points inside the window
    with this title, leaving out points that the windows titled in
    `covering` hide; with a theme's background most of a window, it tells
    a light page from a dark one."""
    x, y, width, height = geometry(title)
    hidden = [geometry(other) for other in covering if mapped(other)]
    values = []
    for row in range(1, 8):
        for column in range(1, 8):
            px, py = x + width * column // 8, y + height * row // 8
            if any(ox <= px < ox + ow and oy <= py < oy + oh for ox, oy, ow, oh in hidden):
                continue
            red, green, blue = pixel(px, py)
            values.append(0.299 * red + 0.587 * green + 0.114 * blue)
    expect(len(values) >= 8, f"the {title!r} window {(x, y, width, height)} is hidden by {covering}: {hidden}")
    return sum(values) / len(values)


def composited():
    """Whether a compositing manager runs: it owns the _NET_WM_CM_S0
    selection of the screen."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    try:
        return x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x.XCloseDisplay(display)


# What a screen reader sees: the program's accessible objects on the
# accessibility bus. Only read, never acted on.

class Node:
    """One accessible object; each property is asked for once, when first
    used (every question is a round trip on the bus)."""

    def __init__(self, accessible):
        self.accessible = accessible

    @functools.cached_property
    def role(self):
        return self.accessible.get_role_name()

    @functools.cached_property
    def name(self):
        return self.accessible.get_name() or ""

    @functools.cached_property
    def attributes(self):
        return self.accessible.get_attributes() or {}

    @functools.cached_property
    def states(self):
        return {state.value_nick for state in self.accessible.get_state_set().get_states()}

    @property
    def id(self):
        return self.attributes.get("id")

    def text(self):
        try:
            return Atspi.Text.get_text(self.accessible, 0, -1)
        except Exception:  # no text interface
            return None

    def __repr__(self):
        try:
            return f"<{self.role} {self.id or self.name!r}>"
        except Exception:  # the object went away
            return "<gone>"


def _program():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None and child.get_name() == "app.vantle":
            return child
    return None


def _walk(accessible):
    stack = [accessible]
    while stack:
        current = stack.pop()
        yield current
        count = current.get_child_count()
        stack.extend(current.get_child_at_index(i) for i in reversed(range(count)))


def nodes(window_title):
    """Every accessible object of the program's window with this title, in
    document order; an empty list while the window or its page is not there."""
    try:
        program = _program()
        if program is None:
            return []
        for index in range(program.get_child_count()):
            frame = program.get_child_at_index(index)
            if frame is not None and frame.get_name() == window_title:
                return [Node(a) for a in _walk(frame) if a is not None]
    except Exception:  # objects come and go while a page changes
        return []
    return []


def focused(window_title):
    """The focused control of that window's page (not the frame or the
    document), or None."""
    try:
        for node in nodes(window_title):
            if "focused" in node.states and node.role not in ("frame", "filler", "scroll pane", "document web"):
                node.id  # noqa: B018  (asked now, while the object still exists)
                return node
    except Exception:  # objects come and go while a page changes
        return None
    return None


def find(window_title, element_id=None, role=None, name=None):
    try:
        for node in nodes(window_title):
            if element_id is not None and node.id != element_id:
                continue
            if role is not None and node.role != role:
                continue
            if name is not None and node.name != name:
                continue
            return node
    except Exception:  # objects come and go while a page changes
        return None
    return None


def selected_option(window_title, select_id):
    """The text of the option a select (combo box) shows."""
    try:
        found = nodes(window_title)
        start = next((index for index, node in enumerate(found) if node.id == select_id), None)
        if start is None:
            return None
        for node in found[start + 1:]:
            if node.role not in ("menu", "menu item"):
                break
            if node.role == "menu item" and "selected" in node.states:
                return node.name
    except Exception:  # objects come and go while a page changes
        return None
    return None


def wait_focus(window_title, element_id, timeout=15):
    def probe():
        node = focused(window_title)
        return node if node is not None and node.id == element_id else None
    return wait_until(probe, timeout, f"#{element_id} focused in {window_title!r} (focused: {focused(window_title)})")


def tab_to(window_title, element_id=None, limit=25, backwards=False, where=None):
    """Presses Tab (Shift+Tab backwards) until the control is focused, as a
    keyboard user does; after each press waits for the focus to move on.
    `where` picks the control by a test on its node instead of its id."""
    test = where or (lambda node: node.id == element_id)

    def wanted(node):
        try:
            return test(node)
        except Exception:  # the object went away meanwhile
            return False
    chord = "shift+Tab" if backwards else "Tab"
    seen = []
    node = focused(window_title)
    for _ in range(limit):
        if node is not None and wanted(node):
            return node
        seen.append(node)
        key(chord)
        try:
            node = wait_until(lambda: (lambda now: now if now is not None and repr(now) != repr(seen[-1]) else None)(
                focused(window_title)), 2, "")
        except Failure:
            node = focused(window_title)
    raise Failure(f"{chord} never reached {element_id or 'the control'} in {window_title!r}; "
                  f"the focus went through {seen}")


def page_text(window_title):
    """The page's visible text, the way a user gets it: select all and copy
    (the focus must be on something other than a text field). Restores
    nothing: the clipboard holds the text afterwards."""
    set_clipboard("-")
    key("ctrl+a", "ctrl+c")
    return wait_until(lambda: (lambda text: text if text not in (None, "-") else None)(clipboard()), 5,
                      f"the text of {window_title!r} on the clipboard")


def overlay_notice():
    """The overlay's notice, read as a user would: Shift+Tab from the field
    to the notice's dismiss button, select all, copy."""
    tab_to(OVERLAY, backwards=True, limit=4,
           where=lambda node: node.role == "push button" and node.name == "Dismiss message")
    return page_text(OVERLAY)


def press_until_clipboard(chord, wanted, timeout=10, what=None):
    """Presses `chord` (xdotool's name for it, or a function that presses it)
    until the clipboard holds what is wanted (a text, a list of texts, or a
    test on the text) and returns it. The page acts only once its results
    have arrived, which shows nowhere else."""
    if callable(wanted):
        accept = wanted
    else:
        texts = [wanted] if isinstance(wanted, str) else list(wanted)
        accept = texts.__contains__
    set_clipboard("(nothing copied yet)")
    end = time.monotonic() + timeout
    while True:
        chord() if callable(chord) else key(chord)
        try:
            return wait_until(lambda: (lambda text: text if text is not None and accept(text) else None)(clipboard()),
                              0.6, "")
        except Failure:
            if time.monotonic() > end:
                pressed = chord if isinstance(chord, str) else "the key press"
                raise Failure(f"{pressed} did not put {what or wanted} on the clipboard within {timeout}s "
                              f"(clipboard: {clipboard()!r})")


def copy_totp_code(timeout=10):
    """Ctrl+T until the clipboard holds a six-digit code; returns the code
    and the moments just before the first press and after the copy."""
    pressed = time.time()
    code = press_until_clipboard("ctrl+t", lambda text: len(text) == 6 and text.isdigit(), timeout=timeout,
                                 what="a TOTP code")
    return code, pressed, time.time()


# The desktop around the program: tray watcher, notification server,
# compositing manager.

class Desktop:
    def __init__(self):
        self.processes = {}

    def _start(self, name, argv, ready=None, **kwargs):
        self.stop(name)
        self.processes[name] = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                                **kwargs)
        if ready is not None:
            wait_until(lambda: os.path.exists(ready), 10, f"the {name} to start")

    def stop(self, name):
        process = self.processes.pop(name, None)
        if process is not None and process.poll() is None:
            process.terminate()
            process.wait(timeout=10)

    def start_tray_watcher(self):
        for stale in (ITEMS_TRAY, ITEMS_TRAY + ".ready"):
            if os.path.exists(stale):
                os.remove(stale)
        self._start("tray watcher", [PYTHON, os.path.join(DESKTOP_TESTS, "sni_watcher.py"), ITEMS_TRAY],
                    ready=ITEMS_TRAY + ".ready")

    def start_notifications(self):
        if os.path.exists(NOTES + ".ready"):
            os.remove(NOTES + ".ready")
        self._start("notification server", [PYTHON, os.path.join(DESKTOP_TESTS, "notification_stub.py"), NOTES],
                    ready=NOTES + ".ready")

    def start_compositor(self):
        self._start("compositor", ["xcompmgr"])
        wait_until(composited, 10, "the compositing manager")

    def stop_all(self):
        for name in list(self.processes):
            self.stop(name)


def tray_items():
    try:
        with open(ITEMS_TRAY, encoding="utf-8") as source:
            return [line.strip() for line in source if line.strip()]
    except FileNotFoundError:
        return []


def tray_click(label):
    """Clicks a tray menu entry of the program's latest tray item."""
    item = wait_until(lambda: tray_items()[-1] if tray_items() else None, 20, "the tray item to register")
    done = subprocess.run([PYTHON, os.path.join(DESKTOP_TESTS, "sni_click.py"), item, label],
                          capture_output=True, text=True, timeout=20)
    expect(done.returncode == 0, f"clicking the tray entry {label!r} failed: {done.stderr.strip()}")
    return done.stdout.split()


def notification_bodies():
    return [note.get("body") for note in notifications()]


def screen_saver_active(active):
    """What a desktop's screen saver announces on the session bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                  GLib.Variant("(su)", ("org.freedesktop.ScreenSaver", 4)), GLib.VariantType("(u)"),
                  Gio.DBusCallFlags.NONE, 5000, None)
    bus.emit_signal(None, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                    GLib.Variant("(b)", (active,)))
    bus.flush_sync(None)


# The fake bw's account: what `bw status` says depends on whether the user
# has signed in (login --apikey) and on the session token that unlock gave.

def write_account(state, states, moves=()):
    """states: {name: rules}; moves: [(argv, next state)] taken when a call
    with that argv succeeds."""
    os.makedirs(ACCOUNT, exist_ok=True)
    for name in os.listdir(ACCOUNT):
        os.remove(os.path.join(ACCOUNT, name))
    for name, rules in states.items():
        with open(os.path.join(ACCOUNT, name + ".json"), "w", encoding="utf-8") as out:
            json.dump({"rules": rules}, out)
    with open(os.path.join(ACCOUNT, "after.json"), "w", encoding="utf-8") as out:
        json.dump([[list(argv), target] for argv, target in moves], out)
    with open(os.path.join(ACCOUNT, "state"), "w", encoding="utf-8") as out:
        out.write(state)


UNLOCK = ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"]
# bw 2026.6.0 with nobody signed in.
SIGNED_OUT = [
    {"args": ["status"], "stdout": '{"serverUrl":null,"lastSync":null,"status":"unauthenticated"}'},
    {"args": ["logout"], "exit": 1, "stderr": "You are not logged in."},
    {"args": "*", "exit": 1, "stderr": "You are not logged in."},
]


def bw_status_output(state, email="ada@example.org", server="https://vault.bitwarden.com"):
    """`bw status` as bw 2026.6.0 prints it for a signed-in account."""
    return json.dumps({"serverUrl": server, "lastSync": "2026-12-15T02:01:09.387Z", "userEmail": email,
                       "userId": "0871ebc1-4108-4a52-b064-737691708c8a", "status": state},
                      separators=(",", ":"))


def locked_vault(master, token, items, sync=None, listing=None, unlock=None):
    """A signed-in account with a locked vault: the master password unlocks
    it and gives the token; `sync` and `listing` replace the answers of
    `bw sync` and `bw list items` (for example with a hang), `unlock` adds to
    the unlock's (for example a sleep); `bw logout` signs the account out."""
    write_account("locked", {
        "locked": [
            {"args": ["status"], "env": {"BW_SESSION": token}, "stdout": bw_status_output("unlocked")},
            {"args": ["status"], "stdout": bw_status_output("locked")},
            {"args": UNLOCK, "env": {"BW_PASSWORD": master}, "stdout": token, **(unlock or {})},
            {"args": UNLOCK, "exit": 1, "stderr": "Cryptography error, The decryption operation failed"},
            {"args": ["sync"], **(sync or {"stdout": "Syncing complete."})},
            {"args": ["list", "items"], "env": {"BW_SESSION": token}, **(listing or {"stdout": items})},
            {"args": ["list", "items"], "exit": 1, "stderr": "Vault is locked."},
            {"args": ["logout"], "stdout": "You have logged out."},
        ],
        "unauthenticated": SIGNED_OUT,
    }, moves=[(["logout"], "unauthenticated")])


def unlock_with(master):
    """The master password typed into the overlay's unlock form, which
    gives way to the search box."""
    wait_focus(OVERLAY, "unlock-password", 20)
    type_text(master)
    key("Return")
    wait_focus(OVERLAY, "search-input", 20)


def account_state():
    with open(os.path.join(ACCOUNT, "state"), encoding="utf-8") as source:
        return source.read().strip()


def calls(*argv):
    return [call for call in bw_calls() if call["argv"] == list(argv)]


# The program.

_APPS = []


class App:
    """One run of build/vantle, started as from a desktop: no options. Its
    standard output and error go to files of their own for each run."""

    def __init__(self, env=None):
        self.env = env or {}
        self.process = None
        _APPS.append(self)
        self.number = len(_APPS)
        self.out_path = os.path.join(SCRATCH, f"app-{self.number}.out")
        self.err_path = os.path.join(SCRATCH, f"app-{self.number}.err")

    def start(self):
        os.makedirs(APP_TMP, exist_ok=True)
        env = dict(os.environ, VANTLE_BW_PATH=os.path.join(HERE, "account-bw"), JOURNEY_BW_ACCOUNT=ACCOUNT,
                   FAKE_BW_LOG=BW_LOG, TMPDIR=APP_TMP)
        env.update(self.env)
        for name in [name for name, value in env.items() if value is None]:
            del env[name]
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([VANTLE], env=env, stdout=out, stderr=err)
        return self

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=15, what="the program to end"):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"timed out after {timeout}s waiting for {what}")

    def stop(self):
        if not self.running():
            return
        subprocess.run(["pkill", "-TERM", "-P", str(self.process.pid)], check=False)
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    # Reads err_path, as for the page tests' program.
    stderr_tail = pagekit.App.stderr_tail


def output_files():
    """Everything any run of the program printed."""
    return [path for app in _APPS for path in (app.out_path, app.err_path) if os.path.exists(path)]


# The overlay's everyday use.

def press_hotkey(chord=None):
    """Presses `chord`, or the user's hotkey: on X11 the program's own, on a
    Wayland desktop the key the user bound to `vantle --toggle` in the
    desktop's settings, which runs it."""
    if chord is None and os.environ.get("XDG_SESSION_TYPE") == "wayland":
        done = subprocess.run([VANTLE, "--toggle"], capture_output=True, text=True, timeout=20)
        expect(done.returncode == 0, f"vantle --toggle ended with {done.returncode}: {done.stderr}")
    else:
        key(chord or DEFAULT_HOTKEY)


def show_overlay(chord=None):
    if not mapped(OVERLAY):
        press_hotkey(chord)
    wait_active(OVERLAY)


def toggles_overlay(chord, timeout=4):
    """Presses `chord` and tells whether the overlay's mapping changed; a
    change is undone with a second press."""
    before = mapped(OVERLAY)
    key(chord)
    try:
        wait_until(lambda: mapped(OVERLAY) != before, timeout, f"{chord} to toggle the overlay")
    except Failure:
        return False
    key(chord)
    wait_until(lambda: mapped(OVERLAY) == before, timeout, f"{chord} to toggle the overlay back")
    return True


def totp_near(secret, started, ended):
    """The codes the overlay may show between two moments: those of the
    steps they fall in, and the step before the first (the page refreshes
    its codes just after a step ends)."""
    return {totp_code(secret, at=moment) for moment in (started - 2, started, ended)}


def quit_from_tray(app):
    tray_click("Quit")
    status = app.wait_exit(15, "the program to quit from the tray")
    expect(status == 0, f"Quit ended the program with status {status}")


# Secrets: nothing the test handed the program as a secret may be found in
# the files it could write or in what it printed.

def secret_leaks(secrets, roots, files=()):
    """[(secret name, path)] for every file under `roots` (and in `files`)
    that holds a secret in UTF-8 or UTF-16 (as web storage keeps text)."""
    patterns = []
    for name, value in secrets.items():
        for encoding in ("utf-8", "utf-16-le", "utf-16-be"):
            patterns.append((name, value.encode(encoding)))
    paths = list(files)
    for root in roots:
        for directory, _dirs, names in os.walk(root):
            paths.extend(os.path.join(directory, name) for name in names)
    leaks = []
    for path in paths:
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        try:
            with open(path, "rb") as source:
                content = source.read()
        except OSError:
            continue
        leaks.extend((name, path) for name, pattern in patterns if pattern in content)
    return sorted(set(leaks))


def check_no_secret_left(secrets):
    roots = [HOME, os.environ["XDG_RUNTIME_DIR"], APP_TMP]
    files = output_files() + [NOTES]
    scanned = sum(len(names) for root in roots for _d, _s, names in os.walk(root)) + len(files)
    expect(scanned > 0, "nothing to scan")
    leaks = secret_leaks(secrets, roots, files)
    expect(not leaks, "secrets found: " + ", ".join(f"{name} in {os.path.relpath(path, SCRATCH)}"
                                                     for name, path in leaks))
    return scanned


def leave_no_secret(secrets):
    """Registers the journey that ends a script: once every program of the
    script has ended, no secret is left behind."""
    def no_secret_is_left_behind(desktop, app):
        expect(app is None or not app.running(), "the program still runs")
        print(f"     {check_no_secret_left(secrets)} files scanned")
    journey(no_secret_is_left_behind)


# Running the journeys of one script.

JOURNEYS = []


def journey(function):
    """Registers a journey; a script's journeys run in the order they are
    defined, each may hand the next its program (return an App)."""
    JOURNEYS.append(function)
    return function


def run_journeys(title):
    started = time.monotonic()
    desktop = Desktop()
    failed = False
    state = None
    try:
        for function in JOURNEYS:
            began = time.monotonic()
            try:
                state = function(desktop, state)
            except Exception as error:  # the first failure ends the script
                failed = True
                print(f"FAIL {function.__name__}: {error}", file=sys.stderr)
                if not isinstance(error, Failure):
                    traceback.print_exc()
                for app in _APPS[-1:]:
                    print(f"--- program stderr (run {app.number}, tail)\n{app.stderr_tail()}", file=sys.stderr)
                break
            print(f"ok   {function.__name__} ({time.monotonic() - began:.1f}s)", flush=True)
    finally:
        for app in _APPS:
            app.stop()
        desktop.stop_all()
    print(f"{title}: {'FAILED' if failed else 'passed'} in {time.monotonic() - started:.0f}s")
    return 1 if failed else 0
