"""When bw is slow or fails: the hotkey hides and shows the overlay at once
while a slow unlock runs, and the vault is searchable after it; not
installed, the overlay tells how to fix it; a bw that
hangs (and ignores SIGTERM) is stopped at the time limit while the program
stays responsive, the error shows after the limit, and the next load goes
on with stale data when only the sync hangs; a failing sync ends in the
stale-data notification and the copies still work; a vault locked in a
terminal sends the overlay back to the sign-in form; quitting while bw
hangs leaves no bw behind. No secret is left."""
import sys

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

MASTER = "hang-tight-Master-77"
TOKEN = "Qm9vdHN0cmFwVG9rZW5Gb3JIYW5naW5nQndKb3VybmV5c1Rlc3RTZXNzaW9uS2V5MTIzNDU2Nzg5MA=="
PASSWORD = "vpn-Kk2!rT9wZa"
ITEMS = [{"id": "v1", "name": "VPN gateway", "type": 1,
          "login": {"username": "ada-vpn", "password": PASSWORD, "uris": [{"uri": "https://vpn.example"}]}}]
SECRETS = {"master password": MASTER, "session token": TOKEN, "item password": PASSWORD}
LIMIT = 4
HANG = {"sleep": 60, "ignore_term": True}
INSTALL_HINT = "Bitwarden CLI (bw) not found. Install it and relaunch."
STALE = "Sync failed. Continuing with available vault data."


def locked_account(sync=None, listing=None, unlock=None):
    locked_vault(MASTER, TOKEN, ITEMS, sync=sync, listing=listing, unlock=unlock)


def unlock(app):
    wait_active(OVERLAY, 30)
    wait_focus(OVERLAY, "unlock-password")
    type_text(MASTER)
    key("Return")


def stale_vault_still_copies(notes_before, timeout):
    """The load ends with the stale-data notification, titled "Vantle", and
    the listed items can be copied."""
    wait_until(lambda: STALE in notification_bodies()[notes_before:], timeout, "the stale-data notification")
    note = [n for n in notifications()[notes_before:] if n["body"] == STALE][0]
    expect(note["summary"] == "Vantle", f"the notification's title is {note['summary']!r}")
    wait_focus(OVERLAY, "search-input")
    type_text("vpn")
    press_until_clipboard("Return", PASSWORD, what="the VPN password")
    wait_unmapped(OVERLAY)


def process_running(pid):
    """Exists and is not a zombie (this machine's init reaps no orphans)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as source:
            return source.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, IndexError):
        return False


def bw_children(app, *argv):
    """The program's bw children running with this argv: [(pid, command)]."""
    done = subprocess.run(["pgrep", "-a", "-P", str(app.process.pid)], capture_output=True, text=True, timeout=10)
    wanted = "fake-bw " + " ".join(argv)
    return [line for line in done.stdout.splitlines() if line.endswith(wanted)]


@journey
def a_missing_bw_is_named_with_the_fix(desktop, _):
    desktop.start_tray_watcher()
    desktop.start_notifications()
    write_preferences()
    app = App(env={"VANTLE_BW_PATH": os.path.join(SCRATCH, "no-such-dir", "bw")}).start()
    wait_active(OVERLAY, 30)
    wait_focus(OVERLAY, "login-client-id")
    text = overlay_notice()
    expect(INSTALL_HINT in text, f"the overlay does not show the install hint; its text:\n{text}")
    expect(bw_calls() == [], f"bw was run: {bw_calls()}")
    quit_from_tray(app)


@journey
def the_hotkey_answers_at_once_while_a_slow_unlock_runs(desktop, _):
    write_preferences()
    locked_account(unlock={"sleep": 8})
    app = App().start()
    unlock(app)
    wait_until(lambda: bw_children(app, *UNLOCK), 10, "the unlock to start")
    # The window thread never waits for bw: each step takes far less than
    # the unlock's eight seconds.
    key(DEFAULT_HOTKEY)
    wait_unmapped(OVERLAY, 3)
    key(DEFAULT_HOTKEY)
    wait_active(OVERLAY, 3)
    expect(bw_children(app, *UNLOCK), "the unlock was over before the hotkey was tried: nothing was slow")
    wait_focus(OVERLAY, "search-input", 20)
    type_text("vpn")
    press_until_clipboard("Return", PASSWORD, what="the VPN password")
    wait_unmapped(OVERLAY)
    quit_from_tray(app)


@journey
def a_hanging_bw_is_stopped_at_the_limit_and_the_program_stays_responsive(desktop, _):
    write_preferences()
    locked_account(listing=HANG)
    app = App(env={"VANTLE_BW_TIMEOUT_SEC": str(LIMIT)}).start()
    unlock(app)
    wait_until(lambda: calls("list", "items"), 10, "the vault listing to start")
    # While the listing hangs, the hotkey hides and shows the overlay.
    key(DEFAULT_HOTKEY)
    wait_unmapped(OVERLAY, 5)
    key(DEFAULT_HOTKEY)
    wait_active(OVERLAY, 5)
    expect(bw_children(app, "list", "items"), "the listing was over before the hotkey was tried: nothing hung")
    wait_until(lambda: not bw_children(app, "list", "items"), LIMIT + 10, "the hanging bw to be stopped")
    wait_focus(OVERLAY, "search-input")
    text = overlay_notice()
    expect(f"bw made no progress for {LIMIT} seconds" in text, f"no time-limit error in the overlay:\n{text}")
    return app


@journey
def a_hanging_sync_gives_way_to_the_stale_vault(desktop, app):
    locked_account(sync=HANG)
    notes_before = len(notifications())
    syncs_before = len(calls("sync"))
    tab_to(OVERLAY, "search-input")
    type_text("vpn")  # the vault is not loaded: typing loads it again
    wait_until(lambda: len(calls("sync")) > syncs_before, 10, "the sync to start")
    key(DEFAULT_HOTKEY)
    wait_unmapped(OVERLAY, 5)
    key(DEFAULT_HOTKEY)
    wait_active(OVERLAY, 5)
    expect(bw_children(app, "sync"), "the sync was over before the hotkey was tried: nothing hung")
    stale_vault_still_copies(notes_before, LIMIT + 10)
    quit_from_tray(app)


@journey
def a_failing_sync_still_lets_the_user_copy(desktop, _):
    write_preferences()
    locked_account(sync={"exit": 1, "stderr": "Syncing failed: FetchError: request to https://vault.bitwarden.com"
                                              "/api/accounts/revision-date failed, reason: connect ECONNREFUSED"})
    notes_before = len(notifications())
    app = App().start()
    unlock(app)
    stale_vault_still_copies(notes_before, 15)
    return app


@journey
def a_vault_locked_elsewhere_is_noticed_at_the_next_show(desktop, app):
    # `bw lock` in a terminal: the program's session token no longer unlocks.
    write_account("locked", {"locked": [{"args": ["status"], "stdout": bw_status_output("locked")},
                                        {"args": "*", "exit": 1, "stderr": "Vault is locked."}]})
    checks = len([call for call in calls("status") if call["env"]["BW_SESSION"] == TOKEN])
    press_hotkey()
    wait_active(OVERLAY)
    # The account is still signed in, only locked: the unlock form asks again.
    wait_focus(OVERLAY, "unlock-password")
    expect(len([call for call in calls("status") if call["env"]["BW_SESSION"] == TOKEN]) > checks,
           "the show did not check the session with bw")
    quit_from_tray(app)


@journey
def quitting_while_bw_hangs_leaves_no_bw_behind(desktop, _):
    write_preferences()
    locked_account(listing=HANG)
    app = App(env={"VANTLE_BW_TIMEOUT_SEC": "60"}).start()
    unlock(app)
    wait_until(lambda: bw_children(app, "list", "items"), 10, "the vault listing to start")
    hanging = [int(line.split()[0]) for line in bw_children(app, "list", "items")]
    quit_from_tray(app)
    # The hanging bw holds the session token in its environment.
    wait_until(lambda: not any(process_running(pid) for pid in hanging), 5,
               f"the hanging bw {hanging} to end with the program")


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("bw fault journeys"))
