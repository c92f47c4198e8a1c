"""A new user's first start: the terms come first; after Agree the overlay
asks to connect an account (a close keeps what was typed; a wrong secret
gets bw's answer), the API key signs in and the master password unlocks;
three letters and Enter copy a password; the hotkey brings back an empty
search box in the same place; Ctrl+C copies the username, Ctrl+T the TOTP
code, also after the code changed with the overlay open; Ctrl+O opens the
address, and bw credentials of the user's environment reach neither the
browser nor the engine's processes, while the browser gets the user's own core limits; with a Russian layout active Ctrl+C, the hotkey and Ctrl+O still
work; a dragged overlay stays where it was put; Escape hides.
Afterwards no secret is found in the files or the output."""
import os
import resource
import sys
import time

from journeykit import *  # noqa: F401,F403  (the journey vocabulary)

CLIENT_ID = "user.5f0c1d2e-8a3b-4c4d-9e5f-6a7b8c9d0e1f"
CLIENT_SECRET = "Zq8vNc2LrT5wXy1KpQ7mHs3JdF6g"
MASTER = "correct horse battery staple"
TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5RlcvISFd7Tvbx/PcD8xxpYZBlFMfE4Bu8OP8bxcKIeXjrw=="
EMAIL = "ada@example.org"
SERVER = "https://vault.bitwarden.eu"
GITHUB_PASSWORD = "gh-Vq93!tLw7ZxR"
GITHUB_TOTP = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
BANK_PASSWORD = "bank-Pw4#mEe2YcJ"
RELAY_PASSWORD = "relay-Zz8*wQ1nBv"
RELAY_TOTP = "JBSWY3DPEHPK3PXP"
RELAY_PERIOD = 3
WRONG_SECRET = "not-the-client-secret"
ITEMS = [
    {"id": "b1", "name": "Bank of Example", "type": 1,
     "login": {"username": "ada.bank", "password": BANK_PASSWORD, "uris": [{"uri": "https://bank.example"}]}},
    {"id": "g1", "name": "GitHub", "type": 1,
     "login": {"username": "octo-ada", "password": GITHUB_PASSWORD, "totp": GITHUB_TOTP,
               "uris": [{"uri": "https://github.com/login"}]}},
    {"id": "r1", "name": "Relay", "type": 1,
     "login": {"username": "relay-ada", "password": RELAY_PASSWORD,
               "totp": f"otpauth://totp/Relay:ada?secret={RELAY_TOTP}&period={RELAY_PERIOD}"}},
]
# What a user may keep in their shell's environment: for bw alone.
USER_CREDENTIALS = {"BW_SESSION": "canary-user-session", "BW_PASSWORD": "canary-user-password",
                    "BW_CLIENTID": "canary-user-client-id", "BW_CLIENTSECRET": "canary-user-client-secret"}
# The user's own core limits, which the program lowers for itself and the
# browser must get back: a soft limit above 0 (where the hard one allows),
# so that a browser left at the program's 0 shows.
_, _HARD_CORE = resource.getrlimit(resource.RLIMIT_CORE)
USER_CORE = (1 << 20 if _HARD_CORE == resource.RLIM_INFINITY else min(_HARD_CORE, 1 << 20), _HARD_CORE)
resource.setrlimit(resource.RLIMIT_CORE, USER_CORE)
SECRETS = {"master password": MASTER, "client secret": CLIENT_SECRET, "session token": TOKEN,
           "GitHub password": GITHUB_PASSWORD, "bank password": BANK_PASSWORD, "TOTP source": GITHUB_TOTP,
           "relay password": RELAY_PASSWORD, "relay TOTP source": RELAY_TOTP}


def status(state):
    return bw_status_output(state, EMAIL, SERVER)


def new_account():
    """A machine where bw is installed and nobody has signed in yet; the
    outputs are those of bw 2026.6.0."""
    write_account("unauthenticated", {
        "unauthenticated": [
            {"args": ["status"], "stdout": '{"serverUrl":null,"lastSync":null,"status":"unauthenticated"}'},
            {"args": ["config", "server", SERVER], "stdout": "Saved setting `config`."},
            {"args": ["login", "--apikey"], "env": {"BW_CLIENTID": CLIENT_ID, "BW_CLIENTSECRET": CLIENT_SECRET},
             "stdout": "You are logged in!\n\nTo unlock your vault, use the `unlock` command. ex:\n$ bw unlock"},
            {"args": ["login", "--apikey"], "exit": 1,
             "stderr": "client_id or client_secret is incorrect. Try again."},
        ],
        "locked": [
            {"args": ["status"], "env": {"BW_SESSION": TOKEN}, "stdout": status("unlocked")},
            {"args": ["status"], "stdout": status("locked")},
            {"args": UNLOCK, "env": {"BW_PASSWORD": MASTER}, "stdout": TOKEN},
            {"args": UNLOCK, "exit": 1, "stderr": "Cryptography error, The decryption operation failed"},
            {"args": ["sync"], "env": {"BW_SESSION": TOKEN}, "stdout": "Syncing complete."},
            {"args": ["list", "items"], "env": {"BW_SESSION": TOKEN}, "stdout": ITEMS},
            {"args": ["list", "items"], "exit": 1, "stderr": "Vault is locked."},
        ],
    }, moves=[(["login", "--apikey"], "locked")])


@journey
def the_terms_come_first(desktop, _):
    desktop.start_tray_watcher()
    desktop.start_notifications()
    expect(read_preferences() is None, "a preferences file exists before the first start")
    new_account()
    app = App(env=USER_CREDENTIALS).start()
    wait_active(TERMS, 30)
    expect(not mapped(OVERLAY), "the overlay is on screen before the terms are accepted")
    wait_focus(TERMS, "terms-agree")
    expect(find(TERMS, "terms-close") is None, "the terms window offers Close before anything was accepted")
    return app


@journey
def agreeing_brings_up_the_sign_in_form(desktop, app):
    key("Return")
    wait_unmapped(TERMS)
    wait_active(OVERLAY)
    terms = wait_until(lambda: (read_preferences() or {}).get("terms"), 5, "the stored acceptance")
    expect(terms["version"] == TERMS_VERSION and terms["accepted_at"].isdigit(), f"stored terms: {terms}")
    wait_focus(OVERLAY, "login-client-id")
    PLACE["overlay"] = geometry(OVERLAY)[:2]
    expect(calls("status"), "the overlay never asked bw for the account status")
    return app


@journey
def closing_the_overlay_keeps_what_was_typed(desktop, app):
    typed = CLIENT_ID[:9]
    type_text(typed)
    wm_close(x_window(OVERLAY))
    wait_unmapped(OVERLAY)
    press_hotkey()
    wait_active(OVERLAY)
    field = wait_until(lambda: find(OVERLAY, "login-client-id"), 10, "the client id field")
    expect(field.text() == typed, f"the client id field holds {field.text()!r} after a close, not {typed!r}")
    return app


@journey
def the_api_key_signs_in_and_the_master_password_unlocks(desktop, app):
    # The region sits before the client id: Shift+Tab, then E picks "EU".
    tab_to(OVERLAY, "login-region", backwards=True)
    key("e")
    tab_to(OVERLAY, "login-client-id")
    key("ctrl+a")
    type_text(CLIENT_ID)
    tab_to(OVERLAY, "login-client-secret")
    # A wrong secret first: bw's own words, and the form stays to be corrected.
    type_text(WRONG_SECRET)
    key("Return")
    wait_until(lambda: calls("login", "--apikey"), 10, "the first sign-in attempt")
    text = overlay_notice()
    expect("client_id or client_secret is incorrect. Try again." in text,
           f"the overlay does not show bw's answer to a wrong secret; its text:\n{text}")
    tab_to(OVERLAY, "login-client-secret")
    key("ctrl+a")
    type_text(CLIENT_SECRET)
    key("Return")
    wait_focus(OVERLAY, "unlock-password", 20)
    expect(calls("config", "server", SERVER), f"bw was not pointed at the EU server: {bw_calls()}")
    login = calls("login", "--apikey")
    expect(len(login) == 2 and all(call["env"]["BW_CLIENTID"] == CLIENT_ID for call in login)
           and login[1]["env"]["BW_CLIENTSECRET"] == CLIENT_SECRET, f"login calls: {login}")
    type_text(MASTER)
    key("Return")
    wait_focus(OVERLAY, "search-input", 20)
    unlock = calls(*UNLOCK)
    expect(len(unlock) == 1 and unlock[0]["env"]["BW_PASSWORD"] == MASTER, f"unlock calls: {unlock}")
    wait_until(lambda: calls("list", "items"), 10, "the vault to be listed")
    expect(all(call["env"]["BW_SESSION"] == TOKEN for call in calls("list", "items")),
           "the vault was listed without the session token")
    expect(active_window_name() == OVERLAY, f"the active window is {active_window_name()!r}")
    return app


@journey
def three_letters_and_enter_copy_the_password(desktop, app):
    type_text("git")
    press_until_clipboard("Return", GITHUB_PASSWORD, what="the GitHub password")
    wait_unmapped(OVERLAY)
    return app


PLACE = {}


def search_box_is_empty_after_the_hotkey():
    press_hotkey()
    wait_active(OVERLAY)
    # Shown again where it was: the overlay keeps its place.
    place = geometry(OVERLAY)[:2]
    expect(place == PLACE["overlay"], f"the overlay came back at {place}, not at {PLACE['overlay']}")
    box = wait_focus(OVERLAY, "search-input")
    expect(box.text() == "", f"the search box holds {box.text()!r} after the hotkey")


@journey
def the_hotkey_brings_back_an_empty_search_box_and_ctrl_c_copies_the_username(desktop, app):
    search_box_is_empty_after_the_hotkey()
    # Were anything left in the box, "git" would extend it and find nothing.
    type_text("git")
    press_until_clipboard("ctrl+c", "octo-ada", what="the GitHub username")
    wait_unmapped(OVERLAY)
    return app


@journey
def ctrl_t_copies_the_current_totp_code(desktop, app):
    search_box_is_empty_after_the_hotkey()
    type_text("git")
    code, started, copied = copy_totp_code()
    expected = totp_near(GITHUB_TOTP, started, copied)
    expect(code in expected, f"copied {code!r}, the codes of the moment are {sorted(expected)}")
    wait_unmapped(OVERLAY)
    return app


@journey
def codes_stay_current_while_the_overlay_is_open(desktop, app):
    search_box_is_empty_after_the_hotkey()
    type_text("rel")
    # Once the item is listed, two of its 3-second steps go by with the
    # overlay open.
    wait_until(lambda: find(OVERLAY, role="list item"), 10, "the Relay result")
    shown_at = time.time()
    wait_until(lambda: time.time() > shown_at + 2 * RELAY_PERIOD + 0.5, 2 * RELAY_PERIOD + 2, "two steps")
    code, pressed, copied = copy_totp_code()
    current = {totp_code(RELAY_TOTP, period=RELAY_PERIOD, at=moment) for moment in (pressed - 0.5, copied)}
    expect(code in current, f"copied {code!r} after two steps, the current codes are {sorted(current)}")
    wait_unmapped(OVERLAY)
    return app


@journey
def ctrl_o_opens_the_address_and_the_overlay_stays(desktop, app):
    search_box_is_empty_after_the_hotkey()
    type_text("git")
    end = time.monotonic() + 10
    while not browser_calls():
        expect(time.monotonic() < end, "Ctrl+O opened nothing in the browser")
        key("ctrl+o")
        try:
            wait_until(browser_calls, 0.6, "")
        except Failure:
            pass
    opened = set(browser_calls())
    expect(opened == {"https://github.com/login"}, f"the browser was asked for {opened}")
    expect(mapped(OVERLAY), "the overlay went away after Ctrl+O")
    box = find(OVERLAY, "search-input")
    expect(box is not None and box.text() == "git", "the search changed after Ctrl+O")
    return app


def descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (ValueError, OSError):
            continue
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        children = [child for child, of in parents.items() if of == parent]
        found += children
        frontier += children
    return found


@journey
def the_users_bw_credentials_reach_no_other_child(desktop, app):
    canaries = [value.encode() for value in USER_CREDENTIALS.values()]
    environments = {}
    for pid in descendants(app.process.pid):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                environments[pid] = environ.read()
        except OSError:  # gone meanwhile, or a sandboxed process out of reach
            continue
    expect(environments, "no process started by the program could be read")
    leaked = [pid for pid, text in environments.items() if any(canary in text for canary in canaries)]
    expect(not leaked, f"the user's bw credentials reached the processes {leaked} of the program")
    with open(os.environ["BROWSER_LOG"] + ".env", "rb") as browser:
        text = browser.read()
    expect(b"HOME=" in text, "the browser's environment was not recorded")
    expect(not any(canary in text for canary in canaries), "the user's bw credentials reached the browser")
    return app


@journey
def the_browser_gets_the_users_core_limits(desktop, app):
    with open(os.environ["BROWSER_LOG"] + ".limits", encoding="utf-8") as limits:
        line = next(line for line in limits if line.startswith("Max core file size"))
    soft, hard = line[len("Max core file size"):].split()[:2]
    shown = tuple("unlimited" if value == resource.RLIM_INFINITY else str(value) for value in USER_CORE)
    expect((soft, hard) == shown, f"the browser's core limits are {soft}/{hard}, the user's {shown[0]}/{shown[1]}")
    return app


@journey
def the_keys_work_with_a_russian_layout(desktop, app):
    # The overlay is open on "git" with GitHub first. The keys are pressed
    # where they are, as the Russian layout types "с" on the C key.
    with SecondLayout("ru") as keyboard:
        press_until_clipboard(lambda: keyboard.press("Control_L", "c"), "octo-ada",
                              what="the GitHub username after Ctrl+C")
        wait_unmapped(OVERLAY)
        keyboard.press("Alt_L", "Shift_L", "p")
        wait_active(OVERLAY)
    type_text("git")
    opened = len(browser_calls())
    with SecondLayout("ru") as keyboard:
        end = time.monotonic() + 10
        while len(browser_calls()) == opened:
            expect(time.monotonic() < end, "Ctrl+O opened nothing with the Russian layout")
            keyboard.press("Control_L", "o")
            try:
                wait_until(lambda: len(browser_calls()) > opened, 0.6, "")
            except Failure:
                pass
    expect(browser_calls()[-1] == "https://github.com/login", f"the browser was asked for {browser_calls()}")
    expect(mapped(OVERLAY), "the overlay went away after Ctrl+O")
    return app


@journey
def the_overlay_follows_a_drag_and_stays_there(desktop, app):
    x, y, width, _height = geometry(OVERLAY)
    # The panel's top edge band, 16 pixels high, starts below the page's
    # 32-pixel padding.
    grab_x, grab_y = x + width // 2, y + 40
    subprocess.run(["xdotool", "mousemove", "--sync", str(grab_x), str(grab_y), "mousedown", "1"],
                   check=True, timeout=10)
    # The page asks the window manager for the move on the press, through the
    # bridge; the window follows the pointer only from where it is when the
    # manager takes it, so the steps start once a loaded machine has got there.
    time.sleep(0.5)
    for step in range(1, 6):
        subprocess.run(["xdotool", "mousemove", "--sync", str(grab_x - 30 * step), str(grab_y + 20 * step)],
                       check=True, timeout=10)
        expect(mapped(OVERLAY), f"the overlay went away while it was dragged (step {step})")
    subprocess.run(["xdotool", "mouseup", "1"], check=True, timeout=10)
    wait_until(lambda: geometry(OVERLAY)[:2] == (x - 150, y + 100), 5,
               f"the overlay to follow the drag from {(x, y)} (now at {geometry(OVERLAY)[:2]})")
    PLACE["overlay"] = (x - 150, y + 100)
    # Once dropped, it still steps aside when another window takes the focus.
    tray_click("Settings")
    wait_active(SETTINGS)
    wait_unmapped(OVERLAY)
    wm_close(x_window(SETTINGS))
    wait_unmapped(SETTINGS)
    search_box_is_empty_after_the_hotkey()
    press_hotkey()
    wait_unmapped(OVERLAY)
    return app


@journey
def escape_hides_the_overlay(desktop, app):
    search_box_is_empty_after_the_hotkey()
    type_text("ban")
    key("Escape")
    wait_unmapped(OVERLAY)
    press_hotkey()
    box = wait_focus(OVERLAY, "search-input")
    expect(box.text() == "", f"Escape left {box.text()!r} in the search box")
    key("Escape")
    wait_unmapped(OVERLAY)
    expect(app.running(), "the program ended")
    return app


@journey
def quit_from_the_tray(desktop, app):
    quit_from_tray(app)
    return app


leave_no_secret(SECRETS)


if __name__ == "__main__":
    sys.exit(run_journeys("first start journeys"))
