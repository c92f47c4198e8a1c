"""A bare desktop: no notification server, no tray watcher and no
compositing manager when the program starts. It still unlocks, copies and
hides; its tray icon registers once a watcher appears; the overlay still
maps and works while a compositor comes and goes. No secret is left."""
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

MASTER = "bare-desktop-Master-42"
TOKEN = "QmFyZURlc2t0b3BTZXNzaW9uVG9rZW5Gb3JKb3VybmV5c1dpdGhvdXRBbnlTZXJ2aWNlczEyMzQ1Ng=="
PASSWORD = "wiki-Hh7&pL3sXe"
ITEMS = [{"id": "w1", "name": "Team wiki", "type": 1,
          "login": {"username": "ada-wiki", "password": PASSWORD, "uris": [{"uri": "https://wiki.example"}]}}]
SECRETS = {"master password": MASTER, "session token": TOKEN, "item password": PASSWORD}


def copy_a_password():
    show_overlay()
    wait_focus(OVERLAY, "search-input")
    type_text("wik")
    press_until_clipboard("Return", PASSWORD, what="the wiki password")
    wait_unmapped(OVERLAY)


@journey
def without_notification_server_tray_or_compositor_the_copy_works(desktop, _):
    expect(not composited(), "a compositing manager runs")
    write_preferences()
    # The sync fails, so the overlay has a notification to send, and nobody
    # to take it.
    locked_vault(MASTER, TOKEN, ITEMS, sync={"exit": 1, "stderr": "Syncing failed: connect ECONNREFUSED"})
    app = App().start()
    wait_active(OVERLAY, 30)
    # Without a compositor the overlay's clear corners are painted opaque.
    wait_focus(OVERLAY, "unlock-password")
    x, y, _width, _height = geometry(OVERLAY)
    try:
        wait_until(lambda: pixel(x + 2, y + 2) != (0, 0, 0), 5, "")
    except Failure:
        raise Failure("the overlay's corner is black without a compositor")
    type_text(MASTER)
    key("Return")
    wait_focus(OVERLAY, "search-input", 20)
    wait_until(lambda: calls("list", "items"), 10, "the vault listing")
    type_text("wik")
    press_until_clipboard("Return", PASSWORD, what="the wiki password")
    wait_unmapped(OVERLAY)
    copy_a_password()
    expect(app.running(), "the program ended")
    return app


@journey
def the_tray_icon_registers_when_a_watcher_appears(desktop, app):
    expect(tray_items() == [], "a tray item is known before any watcher ran")
    desktop.start_tray_watcher()
    wait_until(tray_items, 20, "the tray item to register with the late watcher")
    labels = tray_click("Toggle")
    expect(labels == ["Quit", "Settings", "Toggle"], f"tray menu entries: {labels}")
    wait_active(OVERLAY)
    tray_click("Toggle")
    wait_unmapped(OVERLAY)
    return app


@journey
def the_overlay_works_while_a_compositor_comes_and_goes(desktop, app):
    desktop.start_compositor()
    copy_a_password()
    desktop.stop("compositor")
    wait_until(lambda: not composited(), 10, "the compositing manager to go")
    copy_a_password()
    quit_from_tray(app)


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("desktop fault journeys"))
