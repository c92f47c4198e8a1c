"""Typing through the desktop portal's RemoteDesktop on GNOME's compositor,
which offers no virtual keyboard: without the portal the overlay says that
typing is not available. With Debian's portal and the test's backend in the
desktop's place, Ctrl+Shift+V and Shift+Enter reach the desktop as the
keysyms of exactly the item's fields, a Tab between them, each pressed and
released, in a keyboard session of its own that is closed afterwards; the
desktop asks the user each time (Debian's portal cannot keep the answer),
and a user who declines gets nothing typed and the overlay saying so.
Against a newer portal, which can keep the answer, the desktop asks once:
the restore token it hands out is kept in a file of the user's alone,
spent at the next typing and replaced by the new one. Nothing reaches the
clipboard. No secret is left."""
import ctypes
import os
import stat
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)
from waylandkit import *  # noqa: F401,F403  (the portal on a Wayland desktop)
from typing_journeys import MASTER, TOKEN, ITEMS, USERNAME, PASSWORD, SECRETS  # noqa: E402

PERMISSION = os.path.join(HOME, ".local", "state", "app.vantle", "typing-permission")
NOT_AVAILABLE = "Typing is not available on this desktop: copy with Enter instead."
DECLINED = "Nothing was typed: the desktop refused to type (typing was not allowed)."

xkbcommon = ctypes.CDLL("libxkbcommon.so.0")
xkbcommon.xkb_keysym_to_utf32.restype = ctypes.c_uint32
xkbcommon.xkb_keysym_to_utf32.argtypes = [ctypes.c_uint32]


def keyboard_sessions():
    # The newer portal logs its shortcut sessions too, without a handle.
    return [call["session"] for call in portal_calls("CreateSession") if "session" in call]


def session_calls(session, name):
    return [call for call in portal_calls(name) if call.get("session") == session]


def typed_text(session):
    """The text the desktop received in one session: each key pressed and
    then released, read back into characters."""
    keys = session_calls(session, "Keysym")
    presses, releases = keys[0::2], keys[1::2]
    expect(all(k["state"] == 1 for k in presses) and all(k["state"] == 0 for k in releases)
           and [k["keysym"] for k in presses] == [k["keysym"] for k in releases],
           f"the keys were not each pressed then released: {keys}")
    return "".join(chr(xkbcommon.xkb_keysym_to_utf32(k["keysym"])) for k in presses)


def pick_the_item():
    vantle("--toggle")
    wait_focused(OVERLAY)
    wait_focus(OVERLAY, "search-input")
    type_text("typew")


def typing_session(chord, what):
    """Over another application, the item picked and `chord` pressed: the
    one new keyboard session, once the program has closed it."""
    before = len(keyboard_sessions())
    other = other_application()
    try:
        pick_the_item()
        set_clipboard("untouched")
        key(chord)
        wait_until(lambda: len(keyboard_sessions()) > before, 15, f"a keyboard session for {what}")
        session = keyboard_sessions()[-1]
        wait_until(lambda: session_calls(session, "Close"), 15, f"the session of {what} to be closed")
        expect(clipboard() == "untouched", f"the clipboard holds {clipboard()!r}")
        return session
    finally:
        other.terminate()
        other.wait()


def asked(session):
    starts = session_calls(session, "Start")
    expect(len(starts) == 1, f"the session was started {len(starts)} times: {starts}")
    return starts[0]["asked"]


@journey
def without_a_portal_typing_is_not_available(desktop, _):
    write_preferences()
    desktop.start_tray_watcher()
    app = start_unlocked(MASTER, TOKEN, ITEMS)
    other = other_application()
    try:
        pick_the_item()
        key("shift+Return")
        wait_until(lambda: NOT_AVAILABLE in overlay_notice(), 15, f"the overlay to say {NOT_AVAILABLE!r}")
    finally:
        other.terminate()
        other.wait()
    quit_from_tray(app)
    return app


@journey
def debians_portal_asks_each_time_and_the_keys_are_the_fields(desktop, _):
    start_typing_portal(desktop)
    app = start_unlocked(MASTER, TOKEN, ITEMS)
    login = typing_session("ctrl+shift+v", "the login")
    expect(asked(login), "the desktop did not ask the user the first time")
    expect(typed_text(login) == USERNAME + "\t" + PASSWORD, f"the desktop received {typed_text(login)!r}")
    password = typing_session("shift+Return", "the password")
    expect(asked(password), "Debian's portal cannot keep the answer, yet the user was not asked")
    expect(typed_text(password) == PASSWORD, f"the desktop received {typed_text(password)!r}")
    expect(not os.path.exists(PERMISSION), "a restore token was kept from a portal that hands out none")
    return app


@journey
def a_user_who_declines_gets_nothing_typed(desktop, app):
    answer_typing_requests(False)
    try:
        declined = typing_session("shift+Return", "the declined typing")
        wait_focused(OVERLAY)
        wait_until(lambda: DECLINED in overlay_notice(), 15, f"the overlay to say {DECLINED!r}")
        expect(not session_calls(declined, "Keysym"), "keys were sent after the user declined")
    finally:
        answer_typing_requests(True)
    quit_from_tray(app)
    return app


@journey
def a_newer_portal_asks_once_and_the_token_is_replaced_after_each_use(desktop, _):
    start_newer_portal(desktop, "--typing")
    app = start_unlocked(MASTER, TOKEN, ITEMS)
    first = typing_session("ctrl+shift+v", "the first typing")
    expect(asked(first), "the desktop did not ask the user the first time")
    expect(typed_text(first) == USERNAME + "\t" + PASSWORD, f"the desktop received {typed_text(first)!r}")
    wait_until(lambda: os.path.exists(PERMISSION), 10, "the restore token to be kept")
    mode = os.stat(PERMISSION).st_mode
    folder = os.stat(os.path.dirname(PERMISSION)).st_mode
    expect(stat.S_IMODE(mode) == 0o600 and stat.S_IMODE(folder) == 0o700,
           f"the token is kept as {oct(mode)} in a folder of {oct(folder)}")
    with open(PERMISSION, encoding="ascii") as source:
        first_token = source.read()

    second = typing_session("shift+Return", "the second typing")
    selected = session_calls(second, "SelectDevices")
    expect(selected and selected[0]["restore_token"] and selected[0]["restored"],
           f"the kept token did not restore the leave: {selected}")
    expect(not asked(second), "the desktop asked again although the program brought its token")
    expect(typed_text(second) == PASSWORD, f"the desktop received {typed_text(second)!r}")
    wait_until(lambda: os.path.exists(PERMISSION) and open(PERMISSION, encoding="ascii").read() != first_token,
               10, "the spent token to be replaced by the new one")
    quit_from_tray(app)
    return app


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("typing journeys through the desktop portal"))
