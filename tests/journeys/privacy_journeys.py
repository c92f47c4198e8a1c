"""Clearing the clipboard and ending the session when the screen locks,
with both chosen in the preferences file: a copied password leaves the
clipboard after 10 seconds, while a text the user copied later stays; a
screen saver's ActiveChanged(false) changes nothing, its ActiveChanged(true)
on the session bus ends the session, so the next show offers the unlock
form and Enter copies nothing. A copy that a clipboard manager took over
is emptied as the program quits. No secret is left."""
import json
import os
import sys
import time

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

MASTER = "privacy-Master-77"
TOKEN = "UHJpdmFjeUpvdXJuZXlTZXNzaW9uVG9rZW5Gb3JDbGVhcmluZ0FuZExvY2tpbmdUZXN0czEyMzQ1Ng=="
PASSWORD = "mail-Qw8#zR2vLn"
ITEMS = [{"id": "m1", "name": "Mail", "type": 1,
          "login": {"username": "ada-mail", "password": PASSWORD, "uris": [{"uri": "https://mail.example"}]}}]
SECRETS = {"master password": MASTER, "session token": TOKEN, "item password": PASSWORD}
CLEAR_SECONDS = 10


def copy_the_password():
    show_overlay()
    wait_focus(OVERLAY, "search-input")
    type_text("mai")
    press_until_clipboard("Return", PASSWORD, what="the mail password")
    copied = time.monotonic()
    wait_unmapped(OVERLAY)
    return copied


def choose(**changes):
    """Changes choices in the preferences file, as the settings would."""
    with open(PREFERENCES, encoding="utf-8") as source:
        chosen = json.load(source)
    chosen.update(changes)
    with open(PREFERENCES, "w", encoding="utf-8") as out:
        json.dump(chosen, out)


def start_unlocked():
    locked_vault(MASTER, TOKEN, ITEMS)
    app = App().start()
    wait_active(OVERLAY, 30)
    unlock_with(MASTER)
    return app


@journey
def a_copied_password_leaves_the_clipboard_after_ten_seconds(desktop, _):
    desktop.start_tray_watcher()
    write_preferences()
    choose(clipboard_clear_sec=CLEAR_SECONDS, lock_on_screen_lock=True)
    app = start_unlocked()
    type_text("mai")
    press_until_clipboard("Return", PASSWORD, what="the mail password")
    copied = time.monotonic()
    wait_unmapped(OVERLAY)

    time.sleep(max(0.0, copied + CLEAR_SECONDS - 2 - time.monotonic()))
    expect(clipboard() == PASSWORD, "the password left the clipboard before its time")
    wait_until(lambda: clipboard() in (None, ""), 8, "the clipboard to be cleared")
    return app


@journey
def a_text_the_user_copied_later_stays(desktop, app):
    copied = copy_the_password()
    time.sleep(2)
    set_clipboard("the user's own note")
    time.sleep(max(0.0, copied + CLEAR_SECONDS + 3 - time.monotonic()))
    expect(clipboard() == "the user's own note", f"the clipboard now holds {clipboard()!r}")
    return app


@journey
def a_screen_saver_lock_ends_the_session(desktop, app):
    # Only a lock counts: the screen saver going away changes nothing.
    screen_saver_active(False)
    time.sleep(1)
    set_clipboard("before the lock")
    show_overlay()
    wait_focus(OVERLAY, "search-input")
    key("Escape")
    wait_unmapped(OVERLAY)

    screen_saver_active(True)
    wait_until(lambda: clipboard() == "before the lock", 5, "the user's text to stay")
    # The page asks bw again once the session has ended: without the token
    # bw says locked.
    wait_until(lambda: any(call["env"].get("BW_SESSION") is None for call in calls("status")[-1:]), 10,
               "a status check without the session")
    show_overlay()
    wait_focus(OVERLAY, "unlock-password", 15)
    listings = len(calls("list", "items"))
    key("Return")
    time.sleep(1)
    expect(clipboard() == "before the lock", f"Enter copied something: {clipboard()!r}")
    expect(len(calls("list", "items")) == listings, "the vault was listed again")
    quit_from_tray(app)
    return app


@journey
def quit_empties_a_copy_that_a_clipboard_manager_took(desktop, _):
    # Never cleared on a timer: only the quit may empty it.
    choose(clipboard_clear_sec=None)
    app = start_unlocked()
    type_text("mai")
    press_until_clipboard("Return", PASSWORD, what="the mail password")
    wait_unmapped(OVERLAY)
    # A clipboard manager takes the selection over with the same text.
    set_clipboard(PASSWORD)
    expect(clipboard() == PASSWORD, "the manager's copy is not on the clipboard")
    quit_from_tray(app)
    held = clipboard()
    expect(held in (None, ""), f"after Quit the clipboard still holds {held!r}")
    return app


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("privacy journeys"))
