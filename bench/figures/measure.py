#!/usr/bin/python3
"""Figures of the real program, measured from outside it.

Run by run.sh on an X server and session bus of its own (tests/support/
with-xvfb.sh, dbus-run-session) with openbox, the stub
tray watcher and the stub notification server, a private home (tests/desktop/
lib.sh) and accepted terms. `bw` is tests/fixtures/fake-bw with a generated
vault. Nothing here looks inside the program: every figure comes from the X
server, the session bus stubs' files and /proc.

Method
- Each run starts build/vantle twice: once with a small vault (60 items) and
  once with 10 000 items. Figures are medians over all samples of all runs,
  with the range and the sample count beside them. The program keeps no
  session across starts, so the fake bw says "locked" until the program
  unlocks it through the overlay's unlock form (typed through XTest), then
  "unlocked" with that session, and lists the vault.
- WebKit draws with its shared-memory renderer (WEBKIT_DISABLE_DMABUF_RENDERER
  =1, as the page tests) unless --renderer says otherwise: under Xvfb there
  is no GPU, and the DMA-BUF renderer then draws through Mesa's software
  rasteriser, which is slower and larger than on a desktop with a GPU.
- Start to ready: from just before exec to the later of (a) the tray item's
  registration with the watcher stub (the mtime of the line it appends) and
  (b) the global hotkey being held: a probe grabs the same key combination
  from this client every millisecond, inside XGrabServer so that the probe
  can never take the key from under the program, until the grab fails with
  BadAccess.
- Hotkey to focused overlay: the overlay is hidden (by the copy before each
  sample); Alt+Shift+P is sent
  through XTest and the time is taken when the window titled "Vantle" is
  viewable and holds the X input focus (woken by MapNotify/FocusIn/property
  events, checked with XGetWindowAttributes and XGetInputFocus).
- `vantle --toggle` to focused overlay: as a key bound in the desktop's own
  settings runs it. With the overlay hidden (by the hotkey), a second start
  of the program is executed; the time is taken when the overlay is
  viewable and focused as above, and again when that second start has
  handed its request to the running program over the session bus and
  ended.
- Keystroke to results: with the vault loaded and the overlay focused, two
  letters are typed, and after a pause the third is sent; the band of the
  overlay window where the first result tile's title appears is grabbed
  with XGetImage every 2 ms. The figure is the first moment the band looks
  like its final content (unchanged for 0.8 s); "looks like" allows 2 % of
  the pixels to differ by more than 24 in a channel, so a background
  gradient that shifts as the window grows does not delay it. It includes
  the page's 140 ms debounce, the search and the drawing of the results. A
  search that warms the freshly loaded vault comes first and is not counted.
- Enter to clipboard: this client takes CLIPBOARD first; Enter is sent and
  the time is taken when XFixes reports a new owner (XGetSelectionOwner
  confirms it). Afterwards xclip reads the clipboard, which must hold one of
  the vault's secrets (not printed).
- Hotkey to a typed password: with the 60-item vault, the target program
  of the typing journeys (two text fields; it rewrites a report file at
  every change) is the active window and the overlay hidden; Alt+Shift+P,
  then five letters of the item's name at 40 ms a key, then Shift+Enter,
  all through XTest. The time is taken when the report shows the whole
  20-character password in the first field, from the hotkey and from
  Shift+Enter. A fresh target runs for each sample.
- Memory: RSS (/proc/PID/status), PSS and USS (Private_Clean + Private_Dirty,
  /proc/PID/smaps_rollup) of the program and its descendants (WebKitWebProcess, WebKitNetworkProcess),
  idle 3 s after start with the unlock view shown, and with the 10 000-item
  vault loaded, the overlay shown and a search's results on screen.
- Idle CPU: utime+stime of the program and of each descendant (the
  program's own figure includes its reaped children, the bw calls), over
  --idle-seconds with the overlay hidden after use (10 000-item vault
  loaded, results cleared by the copy).
- The probes themselves cost CPU on the same cores (the pixel loop most);
  other jobs on the machine change every figure: the load average is
  printed with the results.
"""
import argparse
import contextlib
import ctypes
import json
import os
import platform
import random
import select
import signal
import statistics
import string
import subprocess
import sys
import time

SOURCE_DIR = os.environ["SOURCE_DIR"]
SCRATCH = os.environ["SCRATCH"]
VANTLE = os.environ["VANTLE"]
ITEMS_LOG = os.environ["TRAY_ITEMS"]
MASTER_PASSWORD = "correct horse battery"
# The stand-in bw's unlock takes this long, as the real one takes seconds:
# the hotkey is measured while it runs.
UNLOCK_SECONDS = 3
TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc="
QUERIES = ["git", "dro", "sla", "fli", "hub", "pay"]
# The item the typing samples type the password of: 20 characters, symbols
# among them, all on the US layout.
TYPED_PASSWORD = "Tq7#vX2!mK9@pL4$wZ8&"
TYPING_TARGET = os.environ.get("TYPING_TARGET") or os.path.join(os.path.dirname(VANTLE), "vantle_typing_target")


class Failure(Exception):
    pass


def now():
    return time.perf_counter()


def trace(text):
    if os.environ.get("FIGURES_TRACE"):
        print("    " + text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------
# Xlib, XTest and XFixes through ctypes

c_int, c_uint, c_ulong, c_long, c_void_p = ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_long, ctypes.c_void_p


class XErrorEvent(ctypes.Structure):
    _fields_ = [("type", c_int), ("display", c_void_p), ("resourceid", c_ulong), ("serial", c_ulong),
                ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte), ("minor_code", ctypes.c_ubyte)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", c_int), ("y", c_int), ("width", c_int), ("height", c_int), ("border_width", c_int),
                ("depth", c_int), ("visual", c_void_p), ("root", c_ulong), ("class_", c_int),
                ("bit_gravity", c_int), ("win_gravity", c_int), ("backing_store", c_int),
                ("backing_planes", c_ulong), ("backing_pixel", c_ulong), ("save_under", c_int),
                ("colormap", c_ulong), ("map_installed", c_int), ("map_state", c_int),
                ("all_event_masks", c_long), ("your_event_mask", c_long), ("do_not_propagate_mask", c_long),
                ("override_redirect", c_int), ("screen", c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", c_int), ("height", c_int), ("xoffset", c_int), ("format", c_int), ("data", c_void_p),
                ("byte_order", c_int), ("bitmap_unit", c_int), ("bitmap_bit_order", c_int),
                ("bitmap_pad", c_int), ("depth", c_int), ("bytes_per_line", c_int), ("bits_per_pixel", c_int)]


ERROR_HANDLER = ctypes.CFUNCTYPE(c_int, c_void_p, ctypes.POINTER(XErrorEvent))
BAD_ACCESS, IS_VIEWABLE, Z_PIXMAP = 10, 2, 2
SHIFT_MASK, MOD1_MASK = 0x1, 0x8
STRUCTURE_NOTIFY, FOCUS_CHANGE, PROPERTY_CHANGE = 1 << 17, 1 << 21, 1 << 22


def _bind(library, name, restype, *argtypes):
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


class X:
    """One connection to the X server: the probe, the key sender and the
    watcher of windows, pixels and the clipboard."""

    def __init__(self):
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        tst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        fixes = ctypes.cdll.LoadLibrary("libXfixes.so.3")
        d, w = c_void_p, c_ulong
        self.open_display = _bind(x, "XOpenDisplay", d, ctypes.c_char_p)
        self.close_display = _bind(x, "XCloseDisplay", c_int, d)
        self.root_of = _bind(x, "XDefaultRootWindow", w, d)
        self.intern = _bind(x, "XInternAtom", c_ulong, d, ctypes.c_char_p, c_int)
        self.string_to_keysym = _bind(x, "XStringToKeysym", c_ulong, ctypes.c_char_p)
        self.keysym_to_keycode = _bind(x, "XKeysymToKeycode", ctypes.c_ubyte, d, c_ulong)
        self.grab_key = _bind(x, "XGrabKey", c_int, d, c_int, c_uint, w, c_int, c_int, c_int)
        self.ungrab_key = _bind(x, "XUngrabKey", c_int, d, c_int, c_uint, w)
        self.grab_server = _bind(x, "XGrabServer", c_int, d)
        self.ungrab_server = _bind(x, "XUngrabServer", c_int, d)
        self.sync = _bind(x, "XSync", c_int, d, c_int)
        self.flush = _bind(x, "XFlush", c_int, d)
        self.set_error_handler = _bind(x, "XSetErrorHandler", c_void_p, ERROR_HANDLER)
        self.get_input_focus = _bind(x, "XGetInputFocus", c_int, d, ctypes.POINTER(w), ctypes.POINTER(c_int))
        self.get_attributes = _bind(x, "XGetWindowAttributes", c_int, d, w, ctypes.POINTER(XWindowAttributes))
        self.query_tree = _bind(x, "XQueryTree", c_int, d, w, ctypes.POINTER(w), ctypes.POINTER(w),
                                ctypes.POINTER(ctypes.POINTER(w)), ctypes.POINTER(c_uint))
        self.free = _bind(x, "XFree", c_int, c_void_p)
        self.select_input = _bind(x, "XSelectInput", c_int, d, w, c_long)
        self.pending = _bind(x, "XPending", c_int, d)
        self.next_event = _bind(x, "XNextEvent", c_int, d, c_void_p)
        self.connection_number = _bind(x, "XConnectionNumber", c_int, d)
        self.get_image = _bind(x, "XGetImage", ctypes.POINTER(XImage), d, w, c_int, c_int, c_uint, c_uint,
                               c_ulong, c_int)
        self.destroy_image = _bind(x, "XDestroyImage", c_int, ctypes.POINTER(XImage))
        self.create_window = _bind(x, "XCreateSimpleWindow", w, d, w, c_int, c_int, c_uint, c_uint, c_uint,
                                   c_ulong, c_ulong)
        self.set_selection_owner = _bind(x, "XSetSelectionOwner", c_int, d, c_ulong, w, c_ulong)
        self.get_selection_owner = _bind(x, "XGetSelectionOwner", w, d, c_ulong)
        self.fake_key = _bind(tst, "XTestFakeKeyEvent", c_int, d, c_uint, c_int, c_ulong)
        fixes_query = _bind(fixes, "XFixesQueryExtension", c_int, d, ctypes.POINTER(c_int), ctypes.POINTER(c_int))
        self.fixes_select = _bind(fixes, "XFixesSelectSelectionInput", None, d, w, c_ulong, c_ulong)

        self.display = self.open_display(None)
        if not self.display:
            raise Failure("cannot open the X display " + os.environ.get("DISPLAY", "(DISPLAY unset)"))
        self.errors = []
        self._handler = ERROR_HANDLER(self._on_error)  # kept alive as long as the connection
        self.set_error_handler(self._handler)
        self.root = self.root_of(self.display)
        self.fd = self.connection_number(self.display)
        self.event = (c_long * 24)()  # an XEvent
        event_base, error_base = c_int(), c_int()
        if not fixes_query(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise Failure("the X server has no XFIXES extension")
        self.fixes_event_base = event_base.value
        self.clipboard = self.intern(self.display, b"CLIPBOARD", 0)
        self.own_window = self.create_window(self.display, self.root, 0, 0, 1, 1, 0, 0, 0)
        self.fixes_select(self.display, self.root, self.clipboard, 1)  # SetSelectionOwnerNotifyMask
        self.select_input(self.display, self.root, PROPERTY_CHANGE)
        self.sync(self.display, 0)

    def _on_error(self, _display, error):
        self.errors.append(error.contents.error_code)
        return 0

    def close(self):
        self.close_display(self.display)

    def keycode(self, name):
        code = self.keysym_to_keycode(self.display, self.string_to_keysym(name.encode()))
        if not code:
            raise Failure(f"no key code for {name}")
        return code

    # Keys -----------------------------------------------------------------

    def press(self, *names):
        """Presses the keys in order and releases them in reverse: a chord."""
        codes = [self.keycode(name) for name in names]
        for code in codes:
            self.fake_key(self.display, code, 1, 0)
        for code in reversed(codes):
            self.fake_key(self.display, code, 0, 0)
        self.flush(self.display)

    def type(self, text, gap=0.04):
        for letter in text:
            self.press("space" if letter == " " else letter)
            time.sleep(gap)

    # The hotkey probe -------------------------------------------------------

    def hotkey_held_by_other(self):
        """True when another client holds Alt+Shift+P on the root window.
        The server is grabbed around the probe's grab and ungrab, so no
        other client's request runs in between."""
        code = self.keycode("p")
        del self.errors[:]
        self.grab_server(self.display)
        self.grab_key(self.display, code, SHIFT_MASK | MOD1_MASK, self.root, 0, 1, 1)
        self.ungrab_key(self.display, code, SHIFT_MASK | MOD1_MASK, self.root)
        self.ungrab_server(self.display)
        self.sync(self.display, 0)
        return BAD_ACCESS in self.errors

    # Windows --------------------------------------------------------------

    def watch_window(self, window):
        self.select_input(self.display, window, STRUCTURE_NOTIFY | FOCUS_CHANGE | PROPERTY_CHANGE)
        self.sync(self.display, 0)

    def viewable(self, window):
        attributes = XWindowAttributes()
        if not self.get_attributes(self.display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def parent(self, window):
        root, parent, children, count = c_ulong(), c_ulong(), ctypes.POINTER(c_ulong)(), c_uint()
        if not self.query_tree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return 0
        if children:
            self.free(children)
        return parent.value

    def focused(self, window):
        """True when the input focus is on the window or inside it."""
        focus, revert = c_ulong(), c_int()
        self.get_input_focus(self.display, ctypes.byref(focus), ctypes.byref(revert))
        current = focus.value
        while current > 1 and current != self.root:  # 0 None, 1 PointerRoot
            if current == window:
                return True
            current = self.parent(current)
        return False

    def pixels(self, window, x, y, width, height):
        """The pixels (32 bits each) of a rectangle of a window, or None when
        the rectangle is not on screen at the moment."""
        image = self.get_image(self.display, window, x, y, width, height, 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            return None
        try:
            contents = image.contents
            if contents.bits_per_pixel != 32:
                raise Failure(f"the screen has {contents.bits_per_pixel} bits per pixel, not 32")
            return ctypes.string_at(contents.data, contents.bytes_per_line * contents.height)
        finally:
            self.destroy_image(image)

    # Clipboard ------------------------------------------------------------

    def take_clipboard(self):
        self.set_selection_owner(self.display, self.clipboard, self.own_window, 0)
        self.sync(self.display, 0)
        if self.get_selection_owner(self.display, self.clipboard) != self.own_window:
            raise Failure("could not take the CLIPBOARD selection before the copy")

    def clipboard_taken_back(self):
        owner = self.get_selection_owner(self.display, self.clipboard)
        return owner not in (0, self.own_window)

    # Waiting ----------------------------------------------------------------

    def drain(self):
        while self.pending(self.display):
            self.next_event(self.display, self.event)

    def wait(self, condition, timeout, what, tick=0.002):
        """Waits for `condition`, woken by X events or every `tick` seconds;
        returns the perf_counter time at which it held."""
        end = now() + timeout
        while True:
            self.drain()
            if condition():
                return now()
            if now() > end:
                raise Failure(f"timed out after {timeout:g} s waiting for {what}")
            select.select([self.fd], [], [], tick)


# ---------------------------------------------------------------------------
# The generated vault, in the shape `bw list items` prints (2026.x: null
# members left out, items sorted by name).

SERVICES = [("GitHub", "github.com"), ("GitLab", "gitlab.com"), ("Dropbox", "dropbox.com"),
            ("Slack", "slack.com"), ("Netflix", "netflix.com"), ("PayPal", "paypal.com"),
            ("Google", "google.com"), ("Amazon", "amazon.com"), ("Spotify", "spotify.com"),
            ("Microsoft", "login.live.com"), ("Reddit", "reddit.com"), ("Zoom", "zoom.us"),
            ("Twitch", "twitch.tv"), ("Steam", "store.steampowered.com"), ("Mozilla", "accounts.firefox.com"),
            ("Figma", "figma.com"), ("Notion", "notion.so"), ("Trello", "trello.com"),
            ("Hetzner", "accounts.hetzner.com"), ("Fastmail", "fastmail.com")]
FIRST_NAMES = ["ada", "alan", "grace", "linus", "margaret", "ken", "barbara", "dennis", "frances", "edsger"]
BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"


def generate_items(count, seed=7):
    rng = random.Random(seed)
    items = []
    secrets = set()

    def common(index, kind, name):
        return {"type": kind, "name": name, "favorite": rng.random() < 0.05, "reprompt": 0,
                "id": f"{rng.getrandbits(32):08x}-{index:04x}-4000-8000-{rng.getrandbits(48):012x}",
                "collectionIds": [], "object": "item"}

    tail = {"passwordHistory": [], "creationDate": "2024-01-01T00:00:00.000Z",
            "revisionDate": "2025-06-01T00:00:00.000Z", "attachments": []}
    for index in range(count):
        roll = rng.random()
        if roll < 0.86:
            service, domain = SERVICES[index % len(SERVICES)]
            person = rng.choice(FIRST_NAMES)
            item = common(index, 1, f"{service} {person} {index}")
            password = "".join(rng.choice(string.ascii_letters + string.digits + "!#%&*+-=?@")
                               for _ in range(rng.randint(14, 28)))
            secrets.add(password)
            login = {"uris": [{"uri": f"https://{domain}/login"}], "fido2Credentials": [],
                     "username": f"{person}.{index}@example.org", "password": password}
            if rng.random() < 0.3:
                login["totp"] = "".join(rng.choice(BASE32) for _ in range(32))
            login["passwordRevisionDate"] = None
            if rng.random() < 0.2:
                item["notes"] = f"recovery codes kept offline ({index})"
            item.update({"fields": [], "login": login})
        elif roll < 0.93:
            number = "4" + "".join(rng.choice(string.digits) for _ in range(15))
            secrets.add(number)
            item = common(index, 3, f"Visa card {index}")
            item.update({"fields": [], "card": {"cardholderName": "Ada Lovelace", "brand": "Visa",
                                                "number": number, "expMonth": str(rng.randint(1, 12)),
                                                "expYear": str(rng.randint(2027, 2033)),
                                                "code": f"{rng.randint(0, 999):03d}"}})
        else:
            item = common(index, 2, f"Note {index}")
            item.update({"notes": "a few lines of text " * 4, "fields": [], "secureNote": {"type": 0}})
        item.update(tail)
        items.append(item)
    items.sort(key=lambda entry: entry["name"].lower())
    return items, secrets


def write_scenario(path, items):
    def status(state):
        return {"status": state, "userEmail": "me@example.org", "serverUrl": "https://vault.example.org",
                "lastSync": "2026-01-01T00:00:00.000Z", "userId": "0871ebc1-4108-4a52-b064-737691708c8a"}

    rules = [
        {"args": ["status"], "env": {"BW_SESSION": TOKEN}, "stdout": status("unlocked")},
        {"args": ["status"], "stdout": status("locked")},
        {"args": ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"],
         "env": {"BW_PASSWORD": MASTER_PASSWORD}, "stdout": TOKEN, "sleep": UNLOCK_SECONDS},
        {"args": ["sync"], "stdout": "Syncing complete."},
        {"args": ["list", "items"], "stdout": json.dumps(items, separators=(",", ":"), ensure_ascii=False)},
    ]
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"rules": rules}, out)


# ---------------------------------------------------------------------------
# Processes

def children_of():
    """{ppid: [pid, ...]} for every process."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as source:
                fields = source.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        tree.setdefault(int(fields[1]), []).append(int(entry))
    return tree


def descendants(pid):
    tree, found, todo = children_of(), [], [pid]
    while todo:
        for child in tree.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as source:
            name = source.read().strip()
    except OSError:
        return None
    for full in ("WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess"):
        if full.startswith(name):
            return full
    return name


def kib_field(path, name):
    """The kibibytes on the line "<name>: N kB" of a /proc file; None when the
    file cannot be read (a process that has gone, smaps_rollup not allowed)."""
    try:
        with open(path, encoding="utf-8") as source:
            for line in source:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


MEASURES = ("rss", "pss", "uss")


def memory_of(pid):
    """{"rss", "pss", "uss"} in KiB of one process (PSS and USS None when
    smaps_rollup cannot be read), or None when it is gone."""
    rss = kib_field(f"/proc/{pid}/status", "VmRSS")
    if rss is None:
        return None
    rollup = f"/proc/{pid}/smaps_rollup"
    private = [kib_field(rollup, name) for name in ("Private_Clean", "Private_Dirty")]
    uss = None if None in private else sum(private)
    return {"rss": rss, "pss": kib_field(rollup, "Pss"), "uss": uss}


def cpu_ticks(pid, with_reaped=False):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as source:
            fields = source.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0
    # After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14)
    ticks = int(fields[11]) + int(fields[12])
    if with_reaped:
        ticks += int(fields[13]) + int(fields[14])
    return ticks


class App:
    """One run of build/vantle with its own fake bw scenario and log."""

    def __init__(self, tag, items, renderer):
        self.tag = tag
        self.scenario = os.path.join(SCRATCH, f"scenario-{tag}.json")
        self.bw_log = os.path.join(SCRATCH, f"bw-{tag}.jsonl")
        self.err_path = os.path.join(SCRATCH, f"app-{tag}.err")
        write_scenario(self.scenario, items)
        self.env = dict(os.environ, FAKE_BW_SCENARIO=self.scenario, FAKE_BW_LOG=self.bw_log)
        self.env.pop("WEBKIT_DISABLE_DMABUF_RENDERER", None)
        if renderer == "shm":
            self.env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
        self.process = None

    def start(self):
        with open(self.err_path, "wb") as err:
            self.process = subprocess.Popen([VANTLE], env=self.env, stdout=subprocess.DEVNULL, stderr=err)
        RUNNING.append(self)

    def pid(self):
        return self.process.pid

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def expect_alive(self):
        if not self.alive():
            raise Failure(f"the program ended with status {self.process.returncode}")

    def stop(self):
        if self.process is None:
            return
        if self.alive():
            for pid in reversed(descendants(self.process.pid)):
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self in RUNNING:
            RUNNING.remove(self)

    def bw_calls(self):
        try:
            with open(self.bw_log, encoding="utf-8") as source:
                return [json.loads(line)["argv"] for line in source if line.strip()]
        except FileNotFoundError:
            return []

    def called(self, *argv):
        return list(argv) in self.bw_calls()

    def stderr_tail(self, lines=15):
        try:
            with open(self.err_path, encoding="utf-8", errors="replace") as source:
                return "".join(source.readlines()[-lines:])
        except FileNotFoundError:
            return ""

    def memory(self):
        """{process name: {"rss", "pss", "uss"}} summed per name, plus "all";
        a measure is None when it could not be read for some process."""
        totals = {}
        for pid in [self.pid()] + descendants(self.pid()):
            name, sizes = process_name(pid), memory_of(pid)
            if name is None or sizes is None:
                continue
            name = "vantle" if pid == self.pid() else name
            for entry in (totals.setdefault(name, dict.fromkeys(MEASURES, 0)),
                          totals.setdefault("all", dict.fromkeys(MEASURES, 0))):
                for measure in MEASURES:
                    known = entry[measure] is not None and sizes[measure] is not None
                    entry[measure] = entry[measure] + sizes[measure] if known else None
        return totals

    def cpu_ticks(self):
        """{process name: CPU ticks so far}; the program's own entry also counts
        its children that have ended (the bw calls)."""
        ticks = {"vantle": cpu_ticks(self.pid(), with_reaped=True)}
        for pid in descendants(self.pid()):
            name = process_name(pid)
            if name is not None:
                ticks[name] = ticks.get(name, 0) + cpu_ticks(pid)
        return ticks


RUNNING = []


def wait_until(probe, timeout, what, tick=0.05):
    end = now() + timeout
    while True:
        value = probe()
        if value:
            return value
        if now() > end:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(tick)


# ---------------------------------------------------------------------------
# The measurements

def tray_lines():
    try:
        with open(ITEMS_LOG, encoding="utf-8") as source:
            return len(source.readlines())
    except FileNotFoundError:
        return 0


def start_to_ready(x, app):
    """Starts the program; returns (ms to tray item, ms to hotkey, ms to both)."""
    if x.hotkey_held_by_other():
        raise Failure("Alt+Shift+P is already held by another client before the start")
    lines_before = tray_lines()
    started_wall = time.time()
    started = now()
    app.start()
    hotkey_at = tray_wall = None
    end = started + 30
    while hotkey_at is None or tray_wall is None:
        app.expect_alive()
        if hotkey_at is None and x.hotkey_held_by_other():
            hotkey_at = now()
        if tray_wall is None and tray_lines() > lines_before:
            tray_wall = os.stat(ITEMS_LOG).st_mtime
        if now() > end:
            missing = [w for w, v in (("the tray item", tray_wall), ("the hotkey grab", hotkey_at)) if v is None]
            raise Failure("timed out after 30 s waiting for " + " and ".join(missing))
        time.sleep(0.001)
    tray_ms = (tray_wall - started_wall) * 1000
    hotkey_ms = (hotkey_at - started) * 1000
    return tray_ms, hotkey_ms, max(tray_ms, hotkey_ms)


def find_overlay():
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vantle$"],
                          capture_output=True, text=True, timeout=10)
    ids = done.stdout.split()
    return int(ids[0]) if ids else None


def hotkey_hide(x, window):
    x.press("Alt_L", "Shift_L", "p")
    x.wait(lambda: not x.viewable(window), 5, "the overlay to hide after the hotkey")


def hotkey_show(x, window):
    """Alt+Shift+P with the overlay hidden; ms until it is viewable and focused."""
    if x.viewable(window):
        raise Failure("the overlay is visible before the hotkey sample")
    started = now()
    x.press("Alt_L", "Shift_L", "p")
    mapped = x.wait(lambda: x.viewable(window), 5, "the overlay to be shown after the hotkey")
    shown = x.wait(lambda: x.focused(window), 5, "the overlay to have the focus after the hotkey")
    trace(f"hotkey: viewable {(mapped - started) * 1000:.1f} ms, focused {(shown - started) * 1000:.1f} ms")
    return (shown - started) * 1000


def command_show(x, window):
    """`vantle --toggle` with the overlay hidden; ms until it is viewable and
    focused, and until the second start has ended."""
    if x.viewable(window):
        raise Failure("the overlay is visible before the vantle --toggle sample")
    started = now()
    second = subprocess.Popen([VANTLE, "--toggle"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    shown = x.wait(lambda: x.viewable(window) and x.focused(window), 10,
                   "the overlay to be shown and focused after vantle --toggle")
    try:
        status = second.wait(timeout=20)
    except subprocess.TimeoutExpired:
        second.kill()
        raise Failure("vantle --toggle did not end") from None
    ended = now()
    if status != 0:
        raise Failure(f"vantle --toggle ended with {status}: {second.stderr.read().decode(errors='replace')}")
    trace(f"vantle --toggle: focused {(shown - started) * 1000:.1f} ms, ended {(ended - started) * 1000:.1f} ms")
    return (shown - started) * 1000, (ended - started) * 1000


# The rectangle of the overlay where the first result tile's title appears
# (right of its site icon, which may flash a broken-image mark when the icon
# cannot be fetched), inside the window at every height it takes while
# searching. It is read from the window itself: the window manager may move
# the window while it grows, to keep it on screen.
RESULT_BAND = (104, 112, 300, 30)


def looks_like(frame, final, channel_slack=24, share=0.02):
    """True when at most `share` of the pixels differ from `final` by more
    than `channel_slack` in some channel: a frame that shows the final
    content, perhaps under a slightly shifted background gradient while the
    window grows."""
    differing = 0
    limit = share * len(frame) / 4
    for offset in range(0, len(frame), 4):
        if (abs(frame[offset] - final[offset]) > channel_slack
                or abs(frame[offset + 1] - final[offset + 1]) > channel_slack
                or abs(frame[offset + 2] - final[offset + 2]) > channel_slack):
            differing += 1
            if differing > limit:
                return False
    return True


def save_frames(query, band, started, frames):
    """With FIGURES_FRAMES=DIR, keeps a search sample's band contents as
    PPM images, named by query and milliseconds, to check the method."""
    folder = os.environ.get("FIGURES_FRAMES")
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    stamp = time.strftime("%H%M%S")
    for at, frame in frames:
        rgb = bytearray(len(frame) // 4 * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = frame[2::4], frame[1::4], frame[0::4]
        name = f"{stamp}-{query}-{max(0, (at - started) * 1000):04.0f}ms.ppm"
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"P6 %d %d 255\n" % (band[2], band[3]) + bytes(rgb))


def keystroke_to_results(x, window, query, timeout=10):
    """Types the first two letters, waits, sends the third; ms until the band
    of the first result looks like its final content."""
    x.type(query[:2])
    time.sleep(0.5)
    band = RESULT_BAND
    baseline = x.pixels(window, *band)
    if baseline is None:
        raise Failure("cannot read the overlay's pixels before the search")
    started = now()
    x.press(query[2])
    frames = []  # (time, pixels) of each new content of the band
    last, last_change = baseline, started
    while True:
        frame = x.pixels(window, *band)
        at = now()
        if frame is not None and frame != last:
            frames.append((at, frame))
            last, last_change = frame, at
        if frames and at - last_change > 0.8 and not looks_like(baseline, last):
            break
        if at - started > timeout:
            raise Failure(f"timed out after {timeout} s waiting for the results of \"{query}\" "
                          f"({len(frames)} changes seen in the result band)")
        time.sleep(0.002)
    shown = next(at for at, frame in frames if looks_like(frame, last))
    save_frames(query, band, started, [(started, baseline)] + frames)
    trace(f"search {query!r}: band changes at " + ", ".join(f"{(at - started) * 1000:.0f}" for at, _ in frames)
          + f" ms; results from {(shown - started) * 1000:.0f} ms")
    return (shown - started) * 1000, len(frames)


def clear_query(x):
    for _ in range(4):
        x.press("BackSpace")
        time.sleep(0.03)
    time.sleep(0.4)


def enter_to_clipboard(x, window, secrets):
    """Enter on the selected result; ms until the program owns CLIPBOARD."""
    x.take_clipboard()
    started = now()
    x.press("Return")
    owned = x.wait(x.clipboard_taken_back, 5, "the program to take the clipboard after Enter")
    took = (owned - started) * 1000
    x.wait(lambda: not x.viewable(window), 5, "the overlay to hide after the copy")
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=10)
    if done.returncode != 0 or done.stdout.decode("utf-8", "replace") not in secrets:
        raise Failure("after Enter the clipboard does not hold a secret of the selected item")
    return took


def with_typewriter(vault):
    """The vault with its first login replaced by the item the typing
    samples find ("typew…"), so the count stays."""
    items, secrets = vault
    first = next(index for index, item in enumerate(items) if item["type"] == 1)
    typewriter = dict(items[first], name="Typewriter",
                      login=dict(items[first]["login"], password=TYPED_PASSWORD))
    items = sorted(items[:first] + [typewriter] + items[first + 1:], key=lambda entry: entry["name"].lower())
    return items, secrets | {TYPED_PASSWORD}


def hotkey_to_typed(x, window, sample):
    """Alt+Shift+P over a fresh target window, the search, Shift+Enter; ms
    from the hotkey and from Shift+Enter until the target holds the password."""
    report = os.path.join(SCRATCH, f"typed-{sample}")
    target = subprocess.Popen([TYPING_TARGET, report], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Typing target$"],
                                                  capture_output=True, text=True, timeout=10).stdout.split(),
                           10, "the typing target's window")
        target_window = int(found[0])
        subprocess.run(["xdotool", "windowactivate", "--sync", str(target_window)], check=True, timeout=10)
        x.wait(lambda: x.focused(target_window), 5, "the typing target to have the focus")

        def typed():
            with open(report, encoding="ascii") as source:
                return bytes.fromhex(source.readline().strip()).decode("utf-8") == TYPED_PASSWORD

        started = now()
        x.press("Alt_L", "Shift_L", "p")
        x.wait(lambda: x.viewable(window) and x.focused(window), 5, "the overlay to be shown over the target")
        x.type("typew")
        entered = now()
        x.press("Shift_L", "Return")
        done = wait_until(lambda: typed() and now(), 10, "the password typed into the target", tick=0.002)
        trace(f"typed: {(done - started) * 1000:.0f} ms from the hotkey, {(done - entered) * 1000:.0f} ms "
              "from Shift+Enter")
        return (done - started) * 1000, (done - entered) * 1000
    finally:
        target.terminate()
        target.wait()


def settle_after_start(x, app):
    """Waits until the overlay shows the unlock view: the page asked bw for
    the status and the window is mapped and focused."""
    wait_until(lambda: app.called("status"), 30, "the page's first bw status call")
    window = wait_until(find_overlay, 20, "the overlay window (title \"Vantle\")")
    x.watch_window(window)
    x.wait(lambda: x.viewable(window) and x.focused(window), 10, "the overlay to have the focus at start")
    return window


def unlock(x, app, window, figures):
    """Unlocks; while the slow bw unlock runs, the hotkey hides and shows
    the overlay (the samples count only when the unlock was still running)."""
    x.type(MASTER_PASSWORD)
    x.press("Return")
    unlock_args = ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"]
    wait_until(lambda: app.called(*unlock_args), 10, "the page's bw unlock call")
    time.sleep(0.3)
    started = now()
    hotkey_hide(x, window)
    hidden_ms = (now() - started) * 1000
    time.sleep(0.2)
    shown_ms = hotkey_show(x, window)
    if not app.called("list", "items"):
        trace(f"hotkey during bw unlock: hidden {hidden_ms:.1f} ms, shown {shown_ms:.1f} ms")
        figures["hotkey_busy_ms"].append(shown_ms)
    wait_until(lambda: app.called("list", "items"), 20, "the unlock and the vault listing (bw list items)")
    # The listing's output is parsed after the call is logged; the warm-up
    # search below also waits for the loaded cache.
    time.sleep(1.0)


def warm_up_search(x, window):
    """One search that is not counted: the first after the load; tried again
    when the box was still disabled while the cache loaded."""
    for attempt in range(3):
        try:
            keystroke_to_results(x, window, QUERIES[-1], timeout=6)
            clear_query(x)
            return
        except Failure:
            if attempt == 2:
                raise
            clear_query(x)


def run_app(x, renderer, tag, items, secrets, samples, idle_seconds, figures):
    app = App(tag, items, renderer)
    try:
        figures["ready_ms"].append(start_to_ready(x, app))
        window = settle_after_start(x, app)
        time.sleep(3)
        figures["memory_idle"].append(app.memory())
        unlock(x, app, window, figures)
        warm_up_search(x, window)
        size = "10k" if len(items) >= 10000 else "small"
        for index in range(samples):
            query = QUERIES[index % (len(QUERIES) - 1)]
            ms, changes = keystroke_to_results(x, window, query)
            figures[f"search_ms_{size}"].append(ms)
            figures["band_changes"].append(changes)
            if index == samples - 1 and size == "10k":
                figures["memory_10k"].append(app.memory())
            figures[f"clipboard_ms_{size}"].append(enter_to_clipboard(x, window, secrets))
            time.sleep(0.5)
            figures["hotkey_ms"].append(hotkey_show(x, window))
            time.sleep(0.5)
            hotkey_hide(x, window)
            time.sleep(0.5)
            figures["command_ms"].append(command_show(x, window))
            time.sleep(0.5)
        if size == "small":
            hotkey_hide(x, window)
            time.sleep(0.5)
            for index in range(samples):
                figures["typed_ms"].append(hotkey_to_typed(x, window, f"{tag}-{index}"))
                time.sleep(0.5)
        if idle_seconds > 0:
            hotkey_hide(x, window)
            time.sleep(2)
            before = app.cpu_ticks()
            time.sleep(idle_seconds)
            app.expect_alive()
            after = app.cpu_ticks()
            tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
            used = {name: (after[name] - before.get(name, 0)) * tick_ms for name in after}
            used["all"] = sum(used.values())
            trace("idle CPU ms: " + ", ".join(f"{name} {ms:.0f}" for name, ms in used.items()))
            figures["idle_cpu"].append(used)
        app.expect_alive()
    except Failure as error:
        raise Failure(f"{renderer}, {tag}: {error}\n--- program stderr (tail)\n{app.stderr_tail()}") from None
    finally:
        app.stop()


def measure(renderer, runs, samples, idle_seconds, x, vaults):
    figures = {key: [] for key in ("ready_ms", "memory_idle", "memory_10k", "search_ms_small", "search_ms_10k",
                                   "clipboard_ms_small", "clipboard_ms_10k", "hotkey_ms", "hotkey_busy_ms",
                                   "command_ms", "band_changes", "typed_ms",
                                   "idle_cpu")}
    for run in range(runs):
        for size, (items, secrets) in vaults.items():
            tag = f"{renderer}-{run}-{size}"
            print(f"  run {run + 1}/{runs}, {renderer} renderer, {len(items)} items", file=sys.stderr, flush=True)
            run_app(x, renderer, tag, items, secrets, samples, idle_seconds if size == "10k" else 0, figures)
            time.sleep(1)
    return figures


# ---------------------------------------------------------------------------
# Report

def spread(values, unit="ms", digits=0):
    if not values:
        return "—"
    fmt = f"{{:.{digits}f}}"
    median = fmt.format(statistics.median(values))
    if len(values) == 1:
        return f"{median} {unit} (n=1)"
    return f"{median} {unit} ({fmt.format(min(values))}–{fmt.format(max(values))}, n={len(values)})"


def memory_cells(snapshots, name):
    parts = []
    for measure in MEASURES:
        values = [s[name][measure] / 1024 for s in snapshots if name in s and s[name][measure] is not None]
        parts.append(f"{statistics.median(values):.0f}" if values else "—")
    return "—" if parts == ["—"] * len(parts) else " / ".join(parts) + " MB"


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo", encoding="utf-8") as source:
        for line in source:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as source:
        total_kib = int(source.readline().split()[1])
    try:
        with open("/etc/debian_version", encoding="utf-8") as source:
            debian = source.read().strip()
    except OSError:
        debian = "unknown"
    webkit = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libwebkit2gtk-4.1-0"],
                            capture_output=True, text=True).stdout or "unknown"
    built = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.stat(VANTLE).st_mtime))
    return (f"{model}, {os.cpu_count()} cores, {total_kib / 1024 / 1024:.0f} GiB RAM, "
            f"kernel {platform.release()}, Debian {debian}, WebKitGTK {webkit}; "
            f"program {os.path.relpath(VANTLE, SOURCE_DIR)} built {built}")


def report(results, args, load_before, load_after):
    renderers = list(results)
    names = {"shm": "shared-memory renderer¹", "dmabuf": "DMA-BUF renderer²"}
    head = "| Figure | Goal | " + " | ".join(names[r] for r in renderers) + " |"
    rule = "|---|---|" + "---|" * len(renderers)
    rows = []

    def row(label, goal, cell):
        rows.append(f"| {label} | {goal} | " + " | ".join(cell(results[r]) for r in renderers) + " |")

    row("Start → ready (tray item registered and hotkey grabbed)", "≤ 1 s",
        lambda f: spread([r[2] for r in f["ready_ms"]]))
    row("… of which: tray item registered", "",
        lambda f: spread([r[0] for r in f["ready_ms"]]))
    row("… of which: hotkey grabbed", "",
        lambda f: spread([r[1] for r in f["ready_ms"]]))
    row("Hotkey → overlay mapped and focused", "≤ 50 ms", lambda f: spread(f["hotkey_ms"], digits=1))
    row(f"… while `bw unlock` runs (stand-in bw taking {UNLOCK_SECONDS} s)", "≤ 50 ms",
        lambda f: spread(f["hotkey_busy_ms"], digits=1))
    row("`vantle --toggle` → overlay mapped and focused", "≤ 100 ms",
        lambda f: spread([r[0] for r in f["command_ms"]], digits=1))
    row("… `vantle --toggle` handed over and ended", "",
        lambda f: spread([r[1] for r in f["command_ms"]], digits=1))
    row("Third letter → results on screen, 60 items (140 ms debounce included)", "",
        lambda f: spread(f["search_ms_small"]))
    row("Third letter → results on screen, 10 000 items (debounce included)", "",
        lambda f: spread(f["search_ms_10k"]))
    row("Enter → clipboard set, 60 items", "", lambda f: spread(f["clipboard_ms_small"], digits=1))
    row("Enter → clipboard set, 10 000 items", "", lambda f: spread(f["clipboard_ms_10k"], digits=1))
    row("Hotkey → 20-character password typed into the previous window (search typed at 40 ms a key)", "",
        lambda f: spread([r[0] for r in f["typed_ms"]]))
    row("… Shift+Enter → typed", "", lambda f: spread([r[1] for r in f["typed_ms"]]))
    for label, key in (("idle after start", "memory_idle"), ("10 000 items loaded, results shown", "memory_10k")):
        row(f"Memory {label} (RSS / PSS / USS): vantle", "", lambda f, k=key: memory_cells(f[k], "vantle"))
        row("… WebKitWebProcess", "", lambda f, k=key: memory_cells(f[k], "WebKitWebProcess"))
        row("… WebKitNetworkProcess", "", lambda f, k=key: memory_cells(f[k], "WebKitNetworkProcess"))
        row("… all processes together", "≤ 300 MB", lambda f, k=key: memory_cells(f[k], "all"))

    def idle(name):
        def cell(f):
            used = [sample.get(name, 0) for sample in f["idle_cpu"]]
            if not used:
                return "—"
            share = statistics.median(used) / (args.idle_seconds * 1000) * 100
            return f"{spread(used)} ({share:.2f} % of a core)"
        return cell

    period = f"{args.idle_seconds:g} s"
    row(f"CPU time while idle {period}, overlay hidden: all processes together", "≈ 0", idle("all"))
    for name in ("vantle", "WebKitWebProcess", "WebKitNetworkProcess"):
        row(f"… {name}", "", idle(name))
    print(f"Machine: {machine()}")
    print(f"Load average (1 min) before / after: {load_before:.2f} / {load_after:.2f}; "
          f"{args.runs} runs, {args.samples} samples per program start\n")
    print(head)
    print(rule)
    print("\n".join(rows))
    notes = ["Median (range, sample count). Under Xvfb without a GPU, with openbox, stub tray watcher and "
             "notification server, and the fake bw.",
             "Memory: RSS counts the libraries the three processes share once in each; PSS splits each shared "
             "page among all processes that map it on the machine, so other programs running change it; USS is "
             "what these processes alone hold. What the three take together lies between the USS and RSS sums.",
             f"CPU time is counted in ticks of {1000 / os.sysconf('SC_CLK_TCK'):g} ms."]
    if "shm" in results:
        notes.append("¹ WEBKIT_DISABLE_DMABUF_RENDERER=1, as the page tests run.")
    if "dmabuf" in results:
        notes.append("² WebKitGTK's default renderer; without a GPU it draws through Mesa's software rasteriser.")
    print("\n" + "\n\n".join(notes))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5, help="program starts per vault size (default 5)")
    parser.add_argument("--samples", type=int, default=3,
                        help="hotkey, search and copy samples per program start (default 3)")
    parser.add_argument("--idle-seconds", type=float, default=60, help="idle CPU period (default 60)")
    parser.add_argument("--renderer", choices=("shm", "dmabuf", "both"), default="shm")
    parser.add_argument("--json", help="also write the raw samples to this file")
    parser.add_argument("--table", help="write the table to this file instead of standard output")
    args = parser.parse_args()
    if args.runs < 1 or args.samples < 1 or args.idle_seconds < 0:
        parser.error("--runs and --samples must be at least 1, --idle-seconds not negative")

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    renderers = ["shm", "dmabuf"] if args.renderer == "both" else [args.renderer]
    vaults = {"small": with_typewriter(generate_items(60)), "10k": generate_items(10000)}
    load_before = os.getloadavg()[0]
    x = X()
    results = {}
    try:
        for renderer in renderers:
            results[renderer] = measure(renderer, args.runs, args.samples, args.idle_seconds, x, vaults)
    except Failure as error:
        print(f"FAIL: {error}", file=sys.stderr)
        return 1
    finally:
        for app in list(RUNNING):
            app.stop()
        x.close()
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump(results, out, indent=1)
    if args.table:
        with open(args.table, "w", encoding="utf-8") as out, contextlib.redirect_stdout(out):
            report(results, args, load_before, os.getloadavg()[0])
    else:
        report(results, args, load_before, os.getloadavg()[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
