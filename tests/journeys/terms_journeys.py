"""Declining the terms: Disagree quits and stores no acceptance; closing the
terms window through the window manager before accepting does the same.
An acceptance of older terms counts for nothing: the terms come first
again, the hotkey and the tray get no further, and Agree stores the
current version."""
import os
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)


def signed_out_account():
    write_account("unauthenticated", {"unauthenticated": [
        {"args": ["status"], "stdout": '{"serverUrl":null,"lastSync":null,"status":"unauthenticated"}'}]})


def fresh_start():
    if os.path.exists(PREFERENCES):
        os.remove(PREFERENCES)
    signed_out_account()
    app = App().start()
    wait_active(TERMS, 30)
    wait_focus(TERMS, "terms-agree")
    return app


def quits_with_nothing_accepted(app, how):
    status = app.wait_exit(15, f"the program to quit after {how}")
    expect(status == 0, f"the program exited with status {status} after {how}")
    terms = (read_preferences() or {}).get("terms")
    expect(terms is None, f"an acceptance is stored after {how}: {terms}")
    expect(not mapped(TERMS) and not mapped(OVERLAY), f"a window stayed after {how}")


@journey
def disagree_quits(desktop, _):
    desktop.start_tray_watcher()
    desktop.start_notifications()
    app = fresh_start()
    expect(not mapped(OVERLAY), "the overlay is on screen before the terms are accepted")
    # Close is hidden until the terms are accepted: Disagree comes before Agree.
    tab_to(TERMS, "terms-disagree", backwards=True)
    key("Return")
    quits_with_nothing_accepted(app, "Disagree")


@journey
def closing_the_terms_window_quits(desktop, _):
    app = fresh_start()
    wm_close(x_window(TERMS))
    quits_with_nothing_accepted(app, "the window manager's close")


@journey
def older_terms_are_asked_again(desktop, _):
    write_preferences(terms_version="2025-01-01", accepted_at="1735689600")
    signed_out_account()
    app = App().start()
    wait_active(TERMS, 30)
    wait_focus(TERMS, "terms-agree")
    expect(find(TERMS, "terms-close") is None, "older terms count as accepted: Close is offered")
    expect(not mapped(OVERLAY), "the overlay is on screen with older terms accepted")
    # Neither the hotkey nor the tray gets past the terms.
    for attempt, act in (("the hotkey", lambda: key(DEFAULT_HOTKEY)), ("tray Toggle", lambda: tray_click("Toggle")),
                         ("tray Settings", lambda: tray_click("Settings"))):
        act()
        time.sleep(0.5)  # nothing to wait for: no window may come up
        expect(not mapped(OVERLAY) and not mapped(SETTINGS) and mapped(TERMS),
               f"{attempt} got past the terms: overlay {mapped(OVERLAY)}, settings {mapped(SETTINGS)}")
    subprocess.run(["xdotool", "windowactivate", "--sync", x_window(TERMS)], check=True, timeout=10)
    wait_focus(TERMS, "terms-agree")
    key("Return")
    wait_unmapped(TERMS)
    wait_active(OVERLAY)
    terms = (read_preferences() or {}).get("terms")
    expect(terms is not None and terms["version"] == TERMS_VERSION, f"stored terms: {terms}")
    quit_from_tray(app)


if __name__ == "__main__":
    sys.exit(run_journeys("terms journeys"))
