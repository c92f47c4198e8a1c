"""Vantle against a desktop portal that behaves as newer frontends do
(tests/desktop/wayland/newer_portal.py): the program registers its app id
before it asks for a session, binds its shortcut, and the desktop's
activation, carrying a token, shows the overlay focused with that token. A
portal that restarts forgets the program, which registers and binds again.
A portal that refuses the program is named in the settings, with the
command to bind instead."""
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)
from waylandkit import *  # noqa: F401,F403  (windows and the portal on sway)

APP_ID = "app.vantle"


@journey
def a_portal_that_demands_an_app_id_binds_the_registered_program(desktop, _):
    write_preferences()
    write_account("unauthenticated", {"unauthenticated": SIGNED_OUT})
    start_newer_portal(desktop)
    desktop.start_tray_watcher()
    app = App().start()
    wait_focused(OVERLAY, 30)
    wait_until(preferred_triggers, 15, "the program to bind its shortcut")
    registrations = portal_calls("Register")
    expect([call["registered"] for call in registrations] == [APP_ID], f"registrations: {registrations}")
    sessions = portal_calls("CreateSession")
    expect(len(sessions) == 1 and sessions[0]["app_id"] == APP_ID,
           f"the session was not asked for as {APP_ID}: {sessions}")
    vantle("--toggle")
    wait_gone(OVERLAY)
    activations_toggle_the_overlay("newer-token-1", "newer-token-2")
    return app


@journey
def a_restarted_portal_is_registered_with_and_bound_again(desktop, app):
    start_newer_portal(desktop)
    wait_until(preferred_triggers, 15, "the program to bind its shortcut with the new portal")
    expect([call["registered"] for call in portal_calls("Register")] == [APP_ID],
           f"registrations with the new portal: {portal_calls('Register')}")
    press_portal_shortcut("newer-token-3")
    wait_focused(OVERLAY)
    expect(startup_id(OVERLAY) == "newer-token-3", f"the overlay carries {startup_id(OVERLAY)!r}")
    return app


@journey
def a_refusing_portal_is_named_in_the_settings(desktop, app):
    reason = "Portal operation not allowed: shortcuts are off for this program"
    start_newer_portal(desktop, "--refuse", reason)
    open_settings()
    wanted = (f"The desktop refused the shortcut: {reason}. "
              "Bind a key to “vantle --toggle” in its keyboard settings instead.")
    wait_until(lambda: settings_note() == wanted, 15, f"the settings to name the refusal (note: {settings_note()!r})")
    expect(not preferred_triggers(), f"a refused program bound {preferred_triggers()}")
    close_settings()
    vantle("--quit")
    expect(app.wait_exit(15, "the program to quit") == 0, "--quit ended the program with an error")


if __name__ == "__main__":
    sys.exit(run_journeys("Portal journeys"))
