"""Vantle on a Wayland desktop without a portal shortcut (headless sway or
GNOME's mutter, each with XWayland and two monitors side by side): the key
the user binds to `vantle --toggle` in the desktop's settings brings the
overlay up on top and focused and hides it again, giving the focus back;
the settings say how to bind one. On an unlocked vault, another window
brought forward (clicked on sway, picked from the window list on mutter)
hides the overlay and has the focus (the sign-in form stays, so that the
user may fetch the API key from elsewhere). The overlay opens centred on
the monitor with the pointer, then on the other one once the pointer is
there. One tray icon per program throughout."""
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)
from waylandkit import *  # noqa: F401,F403  (windows and the pointer on sway or mutter)

MASTER = "toggle-Master-31"
TOKEN = "VG9nZ2xlSm91cm5leVNlc3Npb25Ub2tlbkZvckZvY3VzQW5kTW9uaXRvclRlc3RzMTIzNDU2Nzg="
ITEMS = [{"id": "n1", "name": "Notes", "type": 1,
          "login": {"username": "ada-notes", "password": "notes-Hk4#pL9wQz", "uris": []}}]


@journey
def the_desktops_own_key_runs_vantle_toggle(desktop, _):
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
    close_settings()
    expect(len(tray_items()) == 1, f"tray items: {tray_items()}")
    vantle("--quit")
    expect(app.wait_exit(15, "the program to quit") == 0, "--quit ended the program with an error")


@journey
def another_window_brought_forward_hides_the_overlay(desktop, _):
    write_preferences()
    desktop.start_tray_watcher()
    app = start_unlocked(MASTER, TOKEN, ITEMS)
    other = other_application()
    try:
        for _ in range(2):
            vantle("--toggle")
            wait_focused(OVERLAY)
            wait_focus(OVERLAY, "search-input")
            bring_forward(OTHER, covering=OVERLAY)
            wait_gone(OVERLAY)
            wait_focused(OTHER)
    finally:
        other.terminate()
        other.wait()
    wait_gone(OTHER)
    return app


def centred_on(monitor, across_only):
    """Whether the overlay stands centred on the monitor; `across_only`
    asks for the middle across and, down, only for the whole window on the
    monitor. (The overlay is centred for the height it has when it opens and
    then keeps its top while its content sets its height: the first show
    after the unlock form opens at that form's height.)"""
    x, y, width, height = window_area(OVERLAY)
    mx, my, mwidth, mheight = monitor
    across = abs(x + width / 2 - (mx + mwidth / 2)) <= 2
    down = abs(y + height / 2 - (my + mheight / 2)) <= 2
    return across and (down or (across_only and my <= y and y + height <= my + mheight))


@journey
def the_overlay_opens_centred_on_the_monitor_with_the_pointer(desktop, app):
    screens = monitors()
    expect(len(screens) == 2, f"the desktop shows {len(screens)} monitors: {screens}")
    for turn, monitor in enumerate((screens[1], screens[0], screens[1])):
        x, y, width, height = monitor
        point_at(x + width // 4, y + height // 4)
        vantle("--toggle")
        wait_focused(OVERLAY)
        wait_until(lambda: centred_on(monitor, across_only=turn == 0), 5,
                   f"the overlay to open centred on the monitor {monitor} (it is at {window_area(OVERLAY)})")
        wait_focus(OVERLAY, "search-input")
        vantle("--toggle")
        wait_gone(OVERLAY)
    return app


@journey
def one_tray_icon_and_vantle_quit_ends_the_program(desktop, app):
    expect(len(tray_items()) == 1, f"tray items: {tray_items()}")
    vantle("--quit")
    expect(app.wait_exit(15, "the program to quit") == 0, "--quit ended the program with an error")


if __name__ == "__main__":
    sys.exit(run_journeys("toggle journeys"))
