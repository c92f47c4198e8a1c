"""Typing a login into the window the user came from, on X11 under openbox:
a small GTK program of two fields (tests/desktop/typing_target.c) has the
focus, the hotkey brings up the overlay, and Ctrl+Shift+V types the
username, Tab and the password into it, Shift+Enter the password alone.
With the US layout and with the German one, the fields hold exactly what
the item holds: symbols, quotes, letters of either layout and characters
neither has. Nothing reaches the clipboard. When another window takes the
focus while typing, typing stops there, and so it does when the screen
locks; when the window the user came from is gone before typing, nothing is
typed into the window that has the focus instead; each time the overlay
comes back saying why. No secret is left."""
import os
import subprocess
import sys
import time

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

MASTER = "typing-Master-42"
TOKEN = "VHlwaW5nSm91cm5leVNlc3Npb25Ub2tlbkZvclR5cGluZ0ludG9UaGVQcmV2aW91c1dpbmRvdzEyMw=="
USERNAME = "ada.lovelace@example.org"
# Symbols, both quotes, a backslash, letters of the German layout (ö, ß, ü),
# characters at its third level (@, €, {, }, |, ~) and some of no layout
# here (ł, é, Ω).
PASSWORD = "p@ss \"wörd\" 'ß€' {x}|\\~ ü ł é Ω"
# Long enough to take many seconds to type: a screen lock a few characters
# in comes long before the end. "ł" goes through a spare key.
LONG_PASSWORD = "".join("Lk7młQ2xZ"[i % 9] for i in range(1200))
ITEMS = [{"id": "t1", "name": "Typewriter", "type": 1,
          "login": {"username": USERNAME, "password": PASSWORD, "uris": []}},
         {"id": "t2", "name": "Longhand", "type": 1,
          "login": {"username": USERNAME, "password": LONG_PASSWORD, "uris": []}}]
SECRETS = {"master password": MASTER, "session token": TOKEN, "item password": PASSWORD,
           "long item password": LONG_PASSWORD}
TARGET = "Typing target"
TARGET_PROGRAM = os.environ.get("TYPING_TARGET", "")


class Target:
    """One run of the target program; `fields()` is what its two fields hold.
    `shown(title)` tells when its window is up: by default, mapped on X."""

    def __init__(self, name, title=TARGET, shown=x_window, env=None):
        self.title = title
        self.report = os.path.join(SCRATCH, f"typed-{name}")
        self.process = subprocess.Popen([TARGET_PROGRAM, self.report, title], env=env)
        wait_until(lambda: os.path.exists(self.report) and shown(title), 15, f"the {title!r} window")

    def fields(self):
        with open(self.report, encoding="ascii") as source:
            lines = source.read().split("\n")[:-1]  # each field's line ends with a newline
        return [bytes.fromhex(line).decode("utf-8") for line in lines]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


def keymap():
    return subprocess.run(["xmodmap", "-pke"], check=True, capture_output=True, text=True, timeout=10).stdout


def layout(name):
    subprocess.run(["setxkbmap", "-layout", name], check=True, timeout=10)


def activate(title):
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(title)], check=True, timeout=10)
    wait_active(title)


def pick_the_item(search="typew"):
    """The overlay brought up over the active window, and a search typed
    (the keys act on the list it brings)."""
    show_overlay()
    wait_focus(OVERLAY, "search-input")
    type_text(search)


def typed_into(target, chord, expected, what):
    activate(target.title)
    pick_the_item()
    set_clipboard("untouched")
    key(chord)
    wait_until(lambda: target.fields() == expected, 20, f"{what} in the fields")
    expect(not mapped(OVERLAY), "the overlay stayed up after typing")
    expect(active_window_name() == target.title, f"the active window is {active_window_name()!r}")
    expect(clipboard() == "untouched", f"the clipboard holds {clipboard()!r}")


def the_login_is_typed_into_the_previous_window_on_us_and_de_layouts(desktop, _):
    write_preferences()
    desktop.start_tray_watcher()
    locked_vault(MASTER, TOKEN, ITEMS)
    app = App().start()
    wait_active(OVERLAY, 30)
    unlock_with(MASTER)
    key("Escape")
    wait_unmapped(OVERLAY)
    try:
        for name in ("us", "de"):
            layout(name)
            login = Target(f"{name}-login")
            try:
                typed_into(login, "ctrl+shift+v", [USERNAME, PASSWORD], f"username and password ({name})")
            finally:
                login.close()
            password = Target(f"{name}-password")
            try:
                typed_into(password, "shift+Return", [PASSWORD, ""], f"the password ({name})")
            finally:
                password.close()
    finally:
        layout("us")
    return app


def typing_stops_when_another_window_takes_the_focus(desktop, app):
    # Once five characters of the username are in, another window takes the
    # keyboard's focus (before any window manager could name it active);
    # none of the keys still to come may reach it.
    other = Target("taker", "Other window")
    target = Target("stopped")
    try:
        activate(TARGET)
        pick_the_item()
        key("ctrl+shift+v")
        wait_until(lambda: len(target.fields()[0]) >= 5, 10, "the first characters")
        subprocess.run(["xdotool", "windowfocus", x_window(other.title)], check=True, timeout=10)
        # The overlay comes back saying so (the window manager may then take
        # the focus back from it, which hides it again).
        wait_until(lambda: mapped(OVERLAY), 15, "the overlay to come back")
        time.sleep(1)  # keys still on their way would have arrived by now
        expect(other.fields() == ["", ""], f"the window that took the focus received {other.fields()!r}")
        first, second = target.fields()
        stopped = (USERNAME.startswith(first) and second == "") or (
            first == USERNAME and PASSWORD.startswith(second) and second != PASSWORD)
        expect(stopped, f"the target holds {first!r} and {second!r}")
    finally:
        target.close()
        other.close()
        if mapped(OVERLAY):
            key("Escape")
            wait_unmapped(OVERLAY)
    return app


def a_screen_lock_stops_typing(desktop, app):
    # Ending the session with the screen is not chosen: the screen lock must
    # stop typing all the same, or the keys would go to the lock screen.
    target = Target("locked")
    try:
        activate(TARGET)
        before = keymap()
        pick_the_item("longh")
        key("shift+Return")
        wait_until(lambda: len(target.fields()[0]) >= 10, 15, "the first characters")
        screen_saver_active(True)
        wait_active(OVERLAY, 15)
        notice = overlay_notice()
        expect("Typing stopped: the screen was locked. The password was typed only in part." in notice,
               f"the overlay says {notice!r}")
        time.sleep(1)  # keys still on their way would have arrived by now
        typed = target.fields()[0]
        expect(LONG_PASSWORD.startswith(typed) and len(typed) < len(LONG_PASSWORD) // 2,
               f"{len(typed)} of {len(LONG_PASSWORD)} characters were typed")
        expect(keymap() == before, "the spare keys were left bound")
    finally:
        target.close()
        if mapped(OVERLAY):
            key("Escape")
            wait_unmapped(OVERLAY)
    return app


def nothing_is_typed_when_the_window_is_gone(desktop, app):
    other = Target("other", "Other window")
    came_from = Target("gone")
    try:
        activate(TARGET)
        pick_the_item()
        came_from.close()
        other_before = other.fields()
        key("ctrl+shift+v")
        wait_active(OVERLAY, 15)
        notice = overlay_notice()
        expect("Nothing was typed: the window you came from did not get the focus back." in notice,
               f"the overlay says {notice!r}")
        expect(other.fields() == other_before, f"the other window received {other.fields()!r}")
    finally:
        came_from.close()
        other.close()
    quit_from_tray(app)
    return app


if __name__ == "__main__":
    journey(the_login_is_typed_into_the_previous_window_on_us_and_de_layouts)
    journey(typing_stops_when_another_window_takes_the_focus)
    journey(a_screen_lock_stops_typing)
    journey(nothing_is_typed_when_the_window_is_gone)
    leave_no_secret(SECRETS)
    sys.exit(run_journeys("typing journeys"))
