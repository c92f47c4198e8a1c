"""Drives Vantle's real pages in the real engine: build/vantle --automation
with a fake `bw`, reached through WebKitWebDriver in attach mode (the test
starts the program itself, so it owns its environment, output and exit).

Run by run_page_test.sh, which sources tests/desktop/lib.sh first: the
private home and XDG directories, the fake browser, the notification stub
and the cleanup of what the shell started come from there.
"""
import base64
import hashlib
import hmac
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import time
import traceback

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.remote_connection import RemoteConnection

# A WebDriver command that never answers fails the check instead of the run.
RemoteConnection.set_timeout(int(os.environ.get("WD_TIMEOUT", "60")))

SOURCE_DIR = os.environ["SOURCE_DIR"]
SCRATCH = os.environ["SCRATCH"]
VANTLE = os.environ["VANTLE"]
NOTES = os.environ["NOTES"]
BROWSER_LOG = os.environ["BROWSER_LOG"]
CONFIG_DIR = os.path.join(os.environ["XDG_CONFIG_HOME"], "app.vantle")
PREFERENCES = os.path.join(CONFIG_DIR, "preferences.json")
SCENARIO = os.path.join(SCRATCH, "scenario.json")
BW_LOG = os.path.join(SCRATCH, "bw-calls.jsonl")
TERMS_VERSION = "2026-12-17"

__all__ = ["By", "Keys", "Failure", "App", "check", "run_checks", "expect", "totp_code",
           "write_preferences", "read_preferences", "write_scenario", "bw_calls", "notifications",
           "browser_calls", "clipboard", "set_clipboard", "x_window", "x_visible", "x_key",
           "wm_close", "wait_until", "SecondLayout", "SCRATCH", "PREFERENCES", "TERMS_VERSION"]


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, timeout, what):
    """Polls `probe` until it returns something truthy; returns that."""
    end = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except WebDriverException as error:
            last = f"<{error.__class__.__name__}: {error.msg}>"
        else:
            if last:
                return last
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout}s waiting for {what} (last: {last!r})")
        time.sleep(0.05)


# Files the program and the fake bw read or write.

def write_preferences(terms_version=TERMS_VERSION, accepted_at="1771200000", ttl=None, hotkey=None):
    terms = None if terms_version is None else {"version": terms_version, "accepted_at": accepted_at}
    os.makedirs(CONFIG_DIR, exist_ok=True)
    with open(PREFERENCES, "w", encoding="utf-8") as out:
        json.dump({"terms": terms, "session_ttl_min": ttl, "hotkey": hotkey}, out)


def read_preferences():
    try:
        with open(PREFERENCES, encoding="utf-8") as source:
            return json.load(source)
    except FileNotFoundError:
        return None


def write_scenario(rules):
    """Replaces the fake bw's rules; each call reads them anew."""
    temporary = SCENARIO + ".new"
    with open(temporary, "w", encoding="utf-8") as out:
        json.dump({"rules": rules}, out)
    os.replace(temporary, SCENARIO)
    for stale in (SCENARIO + ".state", BW_LOG + ".state"):
        if os.path.exists(stale):
            os.remove(stale)


def _json_lines(path):
    try:
        with open(path, encoding="utf-8") as source:
            return [json.loads(line) for line in source if line.strip()]
    except FileNotFoundError:
        return []


def bw_calls():
    """The fake bw's calls so far: {"argv": [...], "env": {...}} each. The
    resident `bw serve` the program starts beside them (and refused by
    scenarios without a serve rule) is left out."""
    return [entry for entry in _json_lines(BW_LOG)
            if entry.get("argv") and entry["argv"][0] != "serve"]


def notifications():
    return _json_lines(NOTES)


def browser_calls():
    try:
        with open(BROWSER_LOG, encoding="utf-8") as source:
            return [line.rstrip("\n") for line in source if line.strip()]
    except FileNotFoundError:
        return []


# The X side: clipboard, windows, keys.

def clipboard():
    done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, timeout=10)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


def set_clipboard(text):
    # xclip stays behind to serve the selection until someone else owns it.
    subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(text.encode(), timeout=5)


def x_window(title):
    """The id of the mapped window with exactly this title, or None."""
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                          capture_output=True, text=True, timeout=10)
    ids = done.stdout.split()
    return ids[0] if ids else None


def x_visible(title):
    return x_window(title) is not None


def x_key(chord):
    subprocess.run(["xdotool", "key", chord], check=True, timeout=10)


class SecondLayout:
    """The keyboard as a user with a second layout has it: `setxkbmap -layout
    us,<layout>`, the second group locked (as a layout switch leaves it), and
    keys pressed by their place through XTest, so the program receives what
    that layout types there. xdotool cannot stand in: it locks the first
    group again for every key it sends. Leaving restores the US layout."""

    def __init__(self, layout):
        import ctypes
        self.layout = layout
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = None

    def __enter__(self):
        subprocess.run(["setxkbmap", "-layout", f"us,{self.layout}"], check=True, timeout=10)
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise Failure("no X display for the keyboard")
        self.x.XkbLockGroup(self.display, 0x100, 1)  # XkbUseCoreKbd, the second group
        self.x.XSync(self.display, 0)
        return self

    def __exit__(self, *_):
        self.x.XkbLockGroup(self.display, 0x100, 0)
        self.x.XSync(self.display, 0)
        self.x.XCloseDisplay(self.display)
        subprocess.run(["setxkbmap", "-layout", "us"], check=True, timeout=10)

    def press(self, *us_keys):
        """Holds the keys named as the US layout names them (e.g. "Control_L",
        "c"), in order, then lets them go in reverse."""
        codes = [self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode())) for name in us_keys]
        if 0 in codes:
            raise Failure(f"no key for one of {us_keys}")
        for code in codes:
            self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x.XSync(self.display, 0)


def wm_close(window_id):
    """Asks a window to close the way a window manager does."""
    subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/desktop/wm_close.py"), window_id],
                   check=True, timeout=10)


def totp_code(secret, period=30, digits=6, at=None):
    key = base64.b32decode(secret.upper() + "=" * (-len(secret) % 8))
    counter = int((time.time() if at is None else at) // period)
    digest = hmac.new(key, struct.pack(">Q", counter), hashlib.sha1).digest()
    offset = digest[-1] & 0x0F
    value = (struct.unpack(">I", digest[offset:offset + 4])[0] & 0x7FFFFFFF) % (10 ** digits)
    return str(value).zfill(digits)


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# Wraps the page's bridge handler: every message the page sends is recorded
# with its time. Chosen `vault_search` answers can be held back, so a test
# can make an older answer arrive after a newer one; the answers to code
# requests that no key press caused (the list's refreshes) can be held back,
# so that a shown code outlives its period; and chosen commands can be made
# to fail with a given error value, as the native side answers a failure.
SPY = """
if (!window.__pageSpy) {
  const handler = window.webkit.messageHandlers.vantle;
  const send = handler.postMessage.bind(handler);
  const spy = { sent: [], holdSearch: {}, holdCodesWithoutKey: 0, failCommands: {}, keys: [], events: [] };
  const hold = (answer, ms) => answer.then((value) => new Promise((resolve) => setTimeout(() => resolve(value), ms)));
  const sinceKey = () => performance.now() - (spy.keys.length ? spy.keys[spy.keys.length - 1] : -Infinity);
  const deliver = window.__vantleEvent;
  if (typeof deliver === "function") {
    window.__vantleEvent = (name, payload) => {
      spy.events.push({ name, payload, at: performance.now() });
      return deliver(name, payload);
    };
  }
  window.addEventListener("keydown", (event) => spy.keys.push(performance.now()), true);
  handler.postMessage = (message) => {
    spy.sent.push({ message: JSON.parse(JSON.stringify(message)), at: performance.now() });
    const command = message && message.kind === "invoke" ? message.cmd : null;
    if (command && Object.hasOwn(spy.failCommands, command)) return Promise.resolve({ err: spy.failCommands[command] });
    const answer = send(message);
    if (command === "vault_search" && spy.holdSearch[message.args.query]) return hold(answer, spy.holdSearch[message.args.query]);
    if (command === "vault_totp_codes" && spy.holdCodesWithoutKey && sinceKey() > 300) return hold(answer, spy.holdCodesWithoutKey);
    return answer;
  };
  window.__pageSpy = spy;
}
return window.webkit.messageHandlers.vantle.postMessage !== undefined && Boolean(window.__pageSpy);
"""


_STARTED = []


class App:
    """One run of build/vantle --automation with a WebDriver session."""

    def __init__(self, extra_env=None, extra_args=None):
        _STARTED.append(self)
        self.extra_env = extra_env or {}
        self.extra_args = extra_args or []
        self.process = None
        self.driver_process = None
        self.driver = None
        self.handles = {}
        self.out_path = os.path.join(SCRATCH, "app.out")
        self.err_path = os.path.join(SCRATCH, "app.err")

    def start(self):
        inspector = _free_port()
        # Under Xvfb, without a GPU, the engine's DMA-BUF renderer takes 5 to 15
        # seconds to draw a view's first frame (no animation frame runs before
        # it); the shared-memory renderer draws at once. The pages' behaviour
        # is the same with both.
        env = dict(os.environ, FAKE_BW_SCENARIO=SCENARIO, FAKE_BW_LOG=BW_LOG,
                   WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{inspector}", WEBKIT_DISABLE_DMABUF_RENDERER="1",
                   **self.extra_env)
        if not os.path.exists(SCENARIO):
            write_scenario([])
        with open(self.out_path, "ab") as out, open(self.err_path, "ab") as err:
            self.process = subprocess.Popen([VANTLE, "--automation", *self.extra_args], env=env,
                                            stdout=out, stderr=err)
        driver_port = _free_port()
        driver_env = {k: v for k, v in os.environ.items() if not k.startswith("WEBKIT_INSPECTOR")}
        self.driver_process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={driver_port}", f"--target=127.0.0.1:{inspector}"],
            env=driver_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        options = webdriver.WebKitGTKOptions()
        # Must equal the application name the program gives its automation sessions.
        options.set_capability("browserName", "vantle")
        end = time.monotonic() + 60
        while self.driver is None:
            try:
                self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{driver_port}",
                                               options=options)
            except Exception:  # the program or the driver is not listening yet
                expect(self.process.poll() is None, f"the program ended with {self.process.returncode}")
                if time.monotonic() > end:
                    raise
                time.sleep(0.3)
        self.driver.set_script_timeout(30)
        # The session opens an empty view of its own; only the program's pages matter.
        for handle in list(self.driver.window_handles):
            self.driver.switch_to.window(handle)
            if not self.driver.current_url.startswith("app://"):
                self.driver.close()
        return self

    def stop(self):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:
                pass
            self.driver = None
        for process in (self.driver_process, self.process):
            if process is None or process.poll() is not None:
                continue
            subprocess.run(["pkill", "-TERM", "-P", str(process.pid)], check=False)
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=15):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program was still running after {timeout}s")

    def stderr_tail(self, lines=20):
        try:
            with open(self.err_path, encoding="utf-8", errors="replace") as source:
                return "".join(source.readlines()[-lines:])
        except FileNotFoundError:
            return ""

    # Pages

    def page(self, name, timeout=20):
        """Makes the page `name` ("index", "settings", "terms") the current
        browsing context, waiting for its window to exist."""
        wanted = f"app://main/{name}.html"

        def find():
            handles = self.driver.window_handles
            known = self.handles.get(name)
            if known in handles:
                self.driver.switch_to.window(known)
                return True
            for handle in handles:
                if handle in self.handles.values():
                    continue
                self.driver.switch_to.window(handle)
                if self.driver.current_url.startswith(wanted):
                    self.handles[name] = handle
                    return True
            return False

        known = self.handles.get(name)
        wait_until(find, timeout, f"the window of {name}.html")
        if self.handles[name] == known:
            self.driver.execute_script(SPY)  # the document may be a new one
            return self
        wait_until(lambda: self.driver.execute_script("return document.readyState === 'complete'"),
                   timeout, f"{name}.html to load")
        # The page's own waits (busy buttons, resizes) need animation frames:
        # a window that is on screen draws its first one before it is used.
        # A hidden window draws none.
        self.driver.execute_async_script("const done = arguments[0]; requestAnimationFrame(() => done(true));"
                                         " setTimeout(() => done(false), 10000);")
        self.driver.execute_script(SPY)
        return self

    def forget(self, name):
        self.handles.pop(name, None)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_js(self, expression, timeout=10, what=None):
        return wait_until(lambda: self.js(f"return ({expression});"), timeout, what or expression)

    def find(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def text(self, element_id):
        return self.js("const e = document.getElementById(arguments[0]); return e ? e.textContent : null;",
                       element_id)

    def shown(self, element_id):
        """Present and not hidden by the page's "is-hidden" class on it or an ancestor."""
        return self.js("const e = document.getElementById(arguments[0]);"
                       " return Boolean(e) && !e.closest('.is-hidden');", element_id)

    def active_id(self):
        return self.js("return document.activeElement ? document.activeElement.id : null;")

    def activate(self, element_id):
        """Focuses a button or link and presses Enter on it. A pointer click
        that makes its own window hide never completes in the driver."""
        self.js("document.getElementById(arguments[0]).focus();", element_id)
        self.keys(Keys.ENTER)

    def activate_to_quit(self, element_id):
        """activate() for a control that ends the program, which may end
        before the driver has answered the key press; wait_exit() tells
        whether it did end."""
        try:
            self.activate(element_id)
        except WebDriverException:
            pass

    def keys(self, *keys):
        """Types into whatever has the focus in the current page."""
        ActionChains(self.driver).send_keys(*keys).perform()

    def chord(self, *modifiers_then_key):
        self.press(modifiers_then_key)

    def press(self, *steps):
        """Types keys and chords in one WebDriver action, so they come as
        fast as a user's: each step is a key, or a tuple of modifiers and a key."""
        actions = ActionChains(self.driver)
        for step in steps:
            *modifiers, key = step if isinstance(step, tuple) else (step,)
            for modifier in modifiers:
                actions.key_down(modifier)
            actions.send_keys(key)
            for modifier in reversed(modifiers):
                actions.key_up(modifier)
        actions.perform()

    def sent(self, command=None):
        """What the current page sent over the bridge since its spy was installed."""
        entries = self.js("return window.__pageSpy ? window.__pageSpy.sent : [];")
        if command is None:
            return entries
        return [e for e in entries
                if e["message"].get("kind") == "invoke" and e["message"].get("cmd") == command]

    def events(self):
        """The native events the current page received since its spy was installed."""
        return self.js("return window.__pageSpy ? window.__pageSpy.events : [];")

    def clear_sent(self):
        self.js("if (window.__pageSpy) { window.__pageSpy.sent = []; window.__pageSpy.keys = []; window.__pageSpy.events = []; }")

    def invoke(self, command, args=None):
        """Calls a command as this page (test set-up only); returns {ok} or {err}."""
        return self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            " window.webkit.messageHandlers.vantle.postMessage({kind: 'invoke', cmd: arguments[0], args: arguments[1]})"
            ".then(done, (e) => done({err: String(e)}));", command, args or {})


CHECKS = []


def check(function):
    """Registers a check; checks run in the order they are defined."""
    CHECKS.append(function)
    return function


def run_checks(title, app_factory):
    """Runs every registered check against one program, in order, stopping at
    the first failure. `app_factory` starts the program."""
    started = time.monotonic()
    app = None
    failed = False
    try:
        app = app_factory()
        for function in CHECKS:
            began = time.monotonic()
            name = function.__name__
            try:
                replacement = function(app)
                if isinstance(replacement, App):
                    app = replacement
            except Exception as error:  # a failed check ends the script
                failed = True
                print(f"FAIL {name}: {error}", file=sys.stderr)
                if not isinstance(error, Failure):
                    traceback.print_exc()
                if app is not None:
                    print("--- program stderr (tail)\n" + app.stderr_tail(), file=sys.stderr)
                break
            print(f"ok   {name} ({time.monotonic() - began:.1f}s)")
    finally:
        for started_app in _STARTED:
            started_app.stop()
    total = time.monotonic() - started
    print(f"{title}: {'FAILED' if failed else 'passed'} in {total:.0f}s")
    return 1 if failed else 0
