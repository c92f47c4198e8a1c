"""The real bw CLI behind the program, against the loopback server
(tests/bwserver): bw is already configured for that server and signed in
with the API key, as a user who set it up in a terminal would have it. The
overlay asks for the master password; a wrong one shows the CLI's own
message, the right one unlocks; real items are searched and copied;
signing out in the settings runs the real `bw logout` and the overlay
returns to the sign-in form. There the user picks "Self-hosted", types the
server's address with the API key, unlocks and copies again, and the
settings name the server's host.

BW_CLI names the CLI (scripts/install-bw-cli installs it; `make test` does
that first). Each bw run takes one to four seconds, hence the long waits."""
import json
import os
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "bwserver"))
import bwserver  # noqa: E402

BW = os.environ.get("BW_CLI", "")
SERVER_DIR = os.path.join(SCRATCH, "bw-server")
# bw's own data directory (its encrypted vault and keys) sits beside the
# private home, like the CLI of a user who keeps it elsewhere; the program
# must not copy anything from it into the home.
BW_DATA = os.path.join(SCRATCH, "bw-data")
WRONG_MASTER = "not the master password"
CLI_WRONG_PASSWORD = "Cryptography error, The decryption operation failed"

with open(bwserver.ACCOUNT, encoding="utf-8") as source:
    CLI_ACCOUNT = json.load(source)
with open(bwserver.ITEMS, encoding="utf-8") as source:
    ITEMS = json.load(source)


def item(name):
    return next(entry for entry in ITEMS if entry["name"] == name)


BANK = item("Bank")
EXAMPLE = item("Example")
SECRETS = {"master password": CLI_ACCOUNT["master_password"], "client secret": CLI_ACCOUNT["client_secret"],
           "Bank password": BANK["login"]["password"], "Example password": EXAMPLE["login"]["password"],
           "TOTP source": EXAMPLE["login"]["totp"], "card number": item("Test Visa")["card"]["number"]}
SERVER = {}


def account_link():
    """The text of the settings' account link ("Sign Out" or "Sign In"),
    in lower case: the page shows it in capitals."""
    link = find(SETTINGS, "logout-button")
    return link.name.lower() if link is not None else None


def unlock_and_copy_the_bank_password():
    """From the focused master password field: unlock, search, copy with Enter."""
    type_text(CLI_ACCOUNT["master_password"])
    key("Return")
    wait_focus(OVERLAY, "search-input", 60)
    type_text("ban")
    press_until_clipboard("Return", BANK["login"]["password"], timeout=20, what="the Bank password")
    wait_unmapped(OVERLAY)


@journey
def bw_is_signed_in_to_the_test_server(desktop, _):
    expect(BW and os.access(BW, os.X_OK),
           f"no bw CLI at {BW!r}: `make test` installs it (scripts/install-bw-cli build/bw-cli)")
    server = bwserver.start_server(SERVER_DIR)
    SERVER["server"] = server
    SERVER["env"] = bwserver.prepare_logged_in_cli(BW, server, BW_DATA)
    status = bwserver.run_bw(BW, ["status"], SERVER["env"])
    expect('"status":"locked"' in status.stdout, f"bw status after the API-key login: {status.stdout!r}")


@journey
def the_overlay_asks_for_the_master_password(desktop, _):
    desktop.start_tray_watcher()
    desktop.start_notifications()
    write_preferences()
    app = App(env={"VANTLE_BW_PATH": BW, **SERVER["env"]}).start()
    wait_until(tray_items, 30, "the tray item to register")
    show_overlay()
    wait_focus(OVERLAY, "unlock-password", 30)
    return app


@journey
def a_wrong_master_password_shows_the_cli_message(desktop, app):
    type_text(WRONG_MASTER)
    key("Return")
    wait_until(lambda: find(OVERLAY, role="push button", name="Dismiss message"), 30, "a notice in the overlay")
    text = overlay_notice()
    expect(CLI_WRONG_PASSWORD in text, f"the overlay does not show the CLI's message; its text:\n{text}")
    return app


@journey
def the_master_password_unlocks_and_real_items_are_copied(desktop, app):
    tab_to(OVERLAY, "unlock-password")
    key("ctrl+a")
    unlock_and_copy_the_bank_password()

    show_overlay()
    wait_focus(OVERLAY, "search-input")
    type_text("exa")
    code, started, copied = copy_totp_code(timeout=20)
    expected = totp_near(EXAMPLE["login"]["totp"], started, copied)
    expect(code in expected, f"copied {code!r}, the codes of the moment are {sorted(expected)}")
    wait_unmapped(OVERLAY)
    return app


@journey
def signing_out_in_the_settings_runs_bw_logout(desktop, app):
    tray_click("Settings")
    wait_active(SETTINGS)
    wait_until(lambda: account_link() == "sign out", 30, "the settings to offer Sign Out")
    tab_to(SETTINGS, "logout-button")
    key("Return")
    # bw logout waits its turn on the bw lane (behind the sync begun after the
    # unlock); once it answers, the settings window hides at once, so the
    # Sign In it showed may never be seen: it is read from the window opened
    # again.
    wait_until(lambda: account_link() is None, 60, "the settings window to hide after signing out")
    tray_click("Settings")
    wait_active(SETTINGS)
    wait_until(lambda: account_link() == "sign in", 30, "the settings to offer Sign In")
    status = bwserver.run_bw(BW, ["status"], SERVER["env"])
    expect('"status":"unauthenticated"' in status.stdout, f"bw status after signing out: {status.stdout!r}")
    show_overlay()
    wait_focus(OVERLAY, "login-client-id", 30)
    return app


@journey
def signing_in_to_a_self_hosted_server_through_the_form(desktop, app):
    server = SERVER["server"]
    type_text(CLI_ACCOUNT["client_id"])
    tab_to(OVERLAY, "login-region", backwards=True)
    key("s")  # "Self-hosted", picked by its first letter
    wait_focus(OVERLAY, "login-server-url", 10)
    # As typed by a user: blanks and a trailing slash are forgiven.
    type_text(f" {server.url}/ ")
    tab_to(OVERLAY, "login-client-secret")
    type_text(CLI_ACCOUNT["client_secret"])
    key("Return")
    wait_focus(OVERLAY, "unlock-password", 60)
    status = bwserver.run_bw(BW, ["status"], SERVER["env"])
    expect(f'"serverUrl":"{server.url}"' in status.stdout and '"status":"locked"' in status.stdout,
           f"bw status after the sign-in form: {status.stdout!r}")

    unlock_and_copy_the_bank_password()

    tray_click("Settings")
    wait_active(SETTINGS)
    host = f"127.0.0.1:{server.port}"
    line = f"Account ({CLI_ACCOUNT['email']}) [{host}]"
    # The settings window stayed open since the sign-out: brought forward, it
    # reads the account anew.
    wait_until(lambda: line in page_text(SETTINGS), 30, f"the settings to read {line!r}")
    quit_from_tray(app)
    server.stop()
    return app


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("real bw CLI journeys"))
