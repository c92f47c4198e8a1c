"""Typing a login into a native Wayland window on sway, through the virtual
keyboard: the target program of the X11 typing journeys runs with
GDK_BACKEND=wayland, the key bound to `vantle --toggle` brings the overlay
(an XWayland window) over it, and Ctrl+Shift+V types the username, Tab and
the password into its fields, whatever the characters. No secret is left."""
import os
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)
from waylandkit import *  # noqa: F401,F403  (windows on sway)
from typing_journeys import MASTER, TOKEN, ITEMS, USERNAME, PASSWORD, SECRETS, Target  # noqa: E402


@journey
def the_login_is_typed_into_a_wayland_window(desktop, _):
    write_preferences()
    desktop.start_tray_watcher()
    app = start_unlocked(MASTER, TOKEN, ITEMS)
    target = Target("wayland", shown=lambda title: title in sway_windows(),
                    env=dict(os.environ, GDK_BACKEND="wayland"))
    try:
        wait_focused(target.title)
        vantle("--toggle")
        wait_focused(OVERLAY)
        wait_focus(OVERLAY, "search-input")
        type_text("typew")
        key("ctrl+shift+v")
        wait_until(lambda: target.fields() == [USERNAME, PASSWORD], 20, "the username and password in the fields")
        wait_focused(target.title)
    finally:
        target.close()
    quit_from_tray(app)
    return app


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("typing journeys on Wayland"))
