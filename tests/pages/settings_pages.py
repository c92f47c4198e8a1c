"""The settings page in the real engine: opened from the overlay (which hides
on losing the focus), the snapshot, the session timeout saved and refused,
hotkey recording (begin, the two-modifier rule, commit, Escape, closing the
window while recording, reset) checked against the real global hotkey,
launch at login, sync, the theme reaching the other windows, sign-out (which
takes a copied secret off the clipboard) and sign-in."""
import os
import sys
import time

from selenium.webdriver.support.select import Select

from pagekit import *  # noqa: F401,F403  (the test vocabulary)

TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc="
EMAIL = "me@example.org"
SERVER = "https://vault.bitwarden.eu"
UNLOCK = ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"]
ITEMS = [{"id": "github", "name": "GitHub", "type": 1,
          "login": {"username": "octo", "password": "hunter2-gh", "uris": [{"uri": "https://github.com"}]}}]
TWO_MODIFIERS = "Hotkey must include at least two modifier keys and one non-modifier key."
AUTOSTART = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "app.vantle.desktop")


def rules(sync_sleep=0):
    return [
        {"args": ["status"], "env": {"BW_SESSION": TOKEN},
         "stdout": {"status": "unlocked", "userEmail": EMAIL, "serverUrl": SERVER}},
        {"args": ["status"], "stdout": {"status": "locked", "userEmail": EMAIL, "serverUrl": SERVER}},
        {"args": UNLOCK, "stdout": TOKEN},
        {"args": ["sync"], "sleep": sync_sleep, "stdout": ""},
        {"args": ["list", "items"], "stdout": ITEMS},
        {"args": ["logout"], "stdout": "You have logged out."},
    ]


def start_app():
    write_preferences(ttl=480)
    write_scenario(rules())
    return App().start().page("index")


def error_line(app):
    return app.js("const line = document.getElementById('settings-error');"
                  " return line.classList.contains('is-hidden') ? null"
                  "   : line.querySelector('.inline-notice__message').textContent;")


def record_button(app):
    return app.js("const b = document.getElementById('hotkey-record-button');"
                  " return {text: b.textContent, label: b.getAttribute('aria-label'), title: b.getAttribute('title'),"
                  " disabled: b.disabled};")


def wait_record_label(app, text):
    app.wait_js(f"document.getElementById('hotkey-record-button').textContent === {text!r}"
                " && !document.getElementById('hotkey-record-button').disabled", 10, f"the record button to read {text}")


def begin_recording(app):
    app.find("hotkey-record-button").click()
    wait_record_label(app, "Press keys...")


def overlay_shown():
    return x_visible("Vantle")


def hotkey_toggles_overlay(chord):
    """Presses a chord on the X server and reports whether the overlay's
    visibility changed (then changes it back)."""
    before = overlay_shown()
    x_key(chord)
    try:
        wait_until(lambda: overlay_shown() != before, 3, f"{chord} to toggle the overlay")
    except Failure:
        return False
    x_key(chord)
    wait_until(lambda: overlay_shown() == before, 3, f"{chord} to toggle the overlay back")
    return True


def open_settings(app):
    """From the overlay: Meta with the comma key."""
    if not overlay_shown():
        x_key("alt+shift+p" if hotkey_is_default() else "ctrl+shift+k")
        wait_until(overlay_shown, 5, "the overlay")
    app.page("index").chord(Keys.META, ",")
    wait_until(lambda: x_visible("Settings"), 10, "the settings window")
    app.page("settings")


def hotkey_is_default():
    return (read_preferences() or {}).get("hotkey") in (None, "Alt+Shift+P")


@check
def settings_open_from_the_results_and_the_overlay_steps_aside(app):
    app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 20, "the unlock form")
    app.find("unlock-password").send_keys("pw" + Keys.ENTER)
    app.wait_js("!document.getElementById('results-view').classList.contains('is-hidden')"
                " && !document.getElementById('search-input').disabled", 15, "the results view")
    app.chord(Keys.META, ",")
    wait_until(lambda: x_visible("Settings"), 10, "the settings window")
    # The results view hides the overlay when it loses the focus.
    wait_until(lambda: not overlay_shown(), 5, "the overlay to hide on focus loss")
    app.page("settings")


@check
def the_snapshot_is_shown(app):
    app.wait_js("document.getElementById('account-label').textContent !== 'Account (Not signed in)'"
                " && !document.getElementById('environment-row').classList.contains('is-hidden')"
                " && !document.getElementById('launch-at-login').disabled", 10, "the snapshot")
    expect(app.text("account-label") == f"Account ({EMAIL}) [EU]", f"account {app.text('account-label')!r}")
    expect(app.text("logout-button") == "Sign Out", f"account link {app.text('logout-button')!r}")
    synced = app.text("last-sync-value")
    expect(synced not in ("Not signed in", "Not synced yet") and str(time.gmtime().tm_year) in synced,
           f"last sync {synced!r}")
    sync = app.js("const s = document.getElementById('sync-button');"
                  " return [s.classList.contains('is-disabled'), s.getAttribute('aria-disabled'), s.tabIndex];")
    expect(sync == [False, "false", 0], f"sync link {sync}")
    expect(app.js("return document.getElementById('timeout-select').value") == "480", "timeout is not 8 hrs")
    version = os.environ["VANTLE_VERSION"]
    expect(app.text("environment-value") == version, f"version {app.text('environment-value')!r}")
    button = record_button(app)
    expect(button == {"text": "⌥⇧P", "label": "Record hotkey", "title": "Click to record", "disabled": False},
           f"record button {button}")
    expect(not app.js("return document.getElementById('launch-at-login').checked"), "launch at login is on")


@check
def a_new_timeout_is_saved(app):
    Select(app.find("timeout-select")).select_by_value("10080")
    wait_until(lambda: (read_preferences() or {}).get("session_ttl_min") == 10080, 10, "the stored timeout")
    app.wait_js("!document.getElementById('timeout-select').disabled", 5)
    expect(error_line(app) is None, f"error line: {error_line(app)}")


@check
def refused_timeouts_go_back(app):
    # A value the page does not allow goes back silently, without a request.
    app.clear_sent()
    app.js("const s = document.getElementById('timeout-select'); s.add(new Option('3 mins', '3'));")
    Select(app.find("timeout-select")).select_by_value("3")
    app.wait_js("document.getElementById('timeout-select').value === '10080'", 5, "the select to go back")
    expect(app.sent("settings_set_session_ttl_min") == [], "a disallowed value was sent")
    app.js("document.querySelector('#timeout-select option[value=\"3\"]').remove();")
    # A save the native side refuses: the file cannot be replaced.
    aside = PREFERENCES + ".aside"
    os.replace(PREFERENCES, aside)
    os.makedirs(PREFERENCES)
    try:
        Select(app.find("timeout-select")).select_by_value("240")
        app.wait_js("!document.getElementById('settings-error').classList.contains('is-hidden')", 10,
                    "the error line")
        app.wait_js("document.getElementById('timeout-select').value === '10080'"
                    " && !document.getElementById('timeout-select').disabled", 5, "the select to go back")
        expect(error_line(app), "the error line is empty")
    finally:
        os.rmdir(PREFERENCES)
        os.replace(aside, PREFERENCES)
    expect(read_preferences()["session_ttl_min"] == 10080, "the stored timeout changed")


@check
def the_privacy_rows_show_the_defaults_and_save_each_choice(app):
    shown = app.js("return [document.getElementById('clipboard-clear-select').value,"
                   " document.getElementById('lock-on-screen-lock').checked,"
                   " document.getElementById('show-site-icons').checked];")
    expect(shown == ["", False, True], f"defaults shown: {shown}")
    Select(app.find("clipboard-clear-select")).select_by_value("30")
    app.find("lock-on-screen-lock").click()
    app.find("show-site-icons").click()
    stored = lambda: {key: (read_preferences() or {}).get(key)  # noqa: E731
                      for key in ("clipboard_clear_sec", "lock_on_screen_lock", "show_site_icons")}
    wait_until(lambda: stored() == {"clipboard_clear_sec": 30, "lock_on_screen_lock": True,
                                    "show_site_icons": False}, 10, f"the stored choices (now {stored()})")
    Select(app.find("clipboard-clear-select")).select_by_value("")
    wait_until(lambda: stored()["clipboard_clear_sec"] is None, 10, "never stored as null")
    expect(error_line(app) is None, f"error line: {error_line(app)}")


@check
def the_bitwarden_cli_field_saves_a_runnable_program_and_says_why_not(app):
    fake_bw = os.environ["VANTLE_BW_PATH"]
    field = lambda: app.js("const f = document.getElementById('bw-path-input');"  # noqa: E731
                           " return {value: f.value, invalid: f.getAttribute('aria-invalid'), readOnly: f.readOnly};")
    expect(field() == {"value": "", "invalid": None, "readOnly": False}, f"field at first: {field()}")
    note = app.text("bw-path-note")
    expect(note == f"VANTLE_BW_PATH is set ({fake_bw}) and wins over this field.", f"note: {note!r}")

    def enter(text):
        box = app.find("bw-path-input")
        box.click()
        app.chord(Keys.CONTROL, "a")
        box.send_keys(Keys.BACKSPACE + text + Keys.ENTER)

    stored = lambda: (read_preferences() or {}).get("bw_path")  # noqa: E731
    enter("bin/bw")
    app.wait_js("document.getElementById('bw-path-input').getAttribute('aria-invalid') === 'true'", 10,
                "the field to be marked")
    expect(error_line(app) == "Enter the full path of bw, beginning with /.", f"error line: {error_line(app)!r}")
    expect(field()["value"] == "bin/bw" and app.active_id() == "bw-path-input",
           f"the typed text or the focus was lost: {field()}, focus on {app.active_id()!r}")
    expect(stored() is None, f"a refused path was stored: {stored()!r}")

    enter(f"  '{fake_bw}' ")
    wait_until(lambda: stored() == fake_bw, 10, f"the path to be stored (now {stored()!r})")
    app.wait_js("document.getElementById('bw-path-input').getAttribute('aria-invalid') === null", 5,
                "the mark to go")
    expect(field()["value"] == fake_bw, f"the field does not show the stored path: {field()}")

    enter("")
    wait_until(lambda: read_preferences().get("bw_path", "absent") is None, 10, "the emptied field stored as null")
    expect(error_line(app) is None, f"error line: {error_line(app)}")


@check
def recording_releases_the_hotkey_and_takes_the_keyboard(app):
    begin_recording(app)
    button = record_button(app)
    expect(button == {"text": "Press keys...", "label": "Recording hotkey", "title": None, "disabled": False},
           f"record button while recording {button}")
    # Released while recording, the global hotkey reaches the focused
    # settings page as plain keys, and the recorder takes them.
    shown = overlay_shown()
    x_key("alt+shift+p")
    wait_record_label(app, "⌥⇧P")
    expect(overlay_shown() == shown, "Alt+Shift+P toggled the overlay while recording")
    expect((read_preferences() or {}).get("hotkey") == "Alt+Shift+P", f"stored {read_preferences()}")


@check
def recording_needs_two_modifiers_then_commits_the_chord(app):
    begin_recording(app)
    app.chord(Keys.CONTROL, "k")
    app.wait_js("!document.getElementById('settings-error').classList.contains('is-hidden')", 5, "the error line")
    expect(error_line(app) == TWO_MODIFIERS, f"error line {error_line(app)!r}")
    # A modifier pressed alone is not a chord either.
    app.js("document.getElementById('settings-error').querySelector('button').click();")
    app.keys(Keys.SHIFT)
    app.wait_js("!document.getElementById('settings-error').classList.contains('is-hidden')", 5, "the error line")
    expect(error_line(app) == TWO_MODIFIERS and record_button(app)["text"] == "Press keys...",
           "a lone Shift ended the recording")
    app.chord(Keys.CONTROL, Keys.SHIFT, "k")
    wait_record_label(app, "⌃⇧K")
    expect(error_line(app) is None, f"error line after the commit {error_line(app)!r}")
    wait_until(lambda: (read_preferences() or {}).get("hotkey") == "Control+Shift+K", 5, "the stored hotkey")
    expect(hotkey_toggles_overlay("ctrl+shift+k"), "the new hotkey does not toggle the overlay")
    expect(not hotkey_toggles_overlay("alt+shift+p"), "the old hotkey still works")


@check
def escape_cancels_a_recording(app):
    app.page("settings")
    begin_recording(app)
    app.clear_sent()
    app.keys(Keys.ESCAPE)
    wait_record_label(app, "⌃⇧K")
    kinds = [s["message"]["args"]["action"]["kind"] for s in app.sent("settings_hotkey_workflow")]
    expect(kinds == ["cancelRecording"], f"workflow requests {kinds}")
    expect(hotkey_toggles_overlay("ctrl+shift+k"), "the hotkey does not work after Escape")


@check
def closing_the_window_while_recording_ends_the_recording(app):
    app.page("settings")
    begin_recording(app)
    wm_close(x_window("Settings"))
    wait_until(lambda: app.handles.get("settings") not in app.driver.window_handles, 10,
               "the settings window to be destroyed")
    app.forget("settings")
    expect(hotkey_toggles_overlay("ctrl+shift+k"), "the hotkey does not work after the window closed")
    open_settings(app)
    wait_record_label(app, "⌃⇧K")


@check
def reset_restores_the_default_hotkey(app):
    app.find("hotkey-reset-button").click()
    wait_record_label(app, "⌥⇧P")
    expect(hotkey_is_default(), f"stored hotkey {read_preferences().get('hotkey')!r}")
    expect(hotkey_toggles_overlay("alt+shift+p"), "Alt+Shift+P does not work after the reset")


@check
def launch_at_login_writes_and_removes_the_entry(app):
    app.page("settings")
    app.find("launch-at-login").click()
    wait_until(lambda: os.path.exists(AUTOSTART), 5, "the autostart entry")
    app.wait_js("document.getElementById('launch-at-login').checked"
                " && !document.getElementById('launch-at-login').disabled", 5)
    app.find("launch-at-login").click()
    wait_until(lambda: not os.path.exists(AUTOSTART), 5, "the autostart entry to go")


@check
def sync_runs_once_and_shows_the_new_time(app):
    write_scenario(rules(sync_sleep=1.0))
    syncs = len([c for c in bw_calls() if c["argv"] == ["sync"]])
    app.js("window.__syncTexts = []; const s = document.getElementById('sync-button');"
           " new MutationObserver(() => window.__syncTexts.push([s.textContent, s.classList.contains('is-disabled')]))"
           ".observe(s, {attributes: true, childList: true, characterData: true, subtree: true});")
    app.js("const s = document.getElementById('sync-button'); s.click(); s.click();")
    app.wait_js("document.getElementById('sync-button').textContent === 'Sync'"
                " && !document.getElementById('sync-button').classList.contains('is-disabled')", 15, "the sync to end")
    seen = app.js("return window.__syncTexts")
    expect(["Syncing ...", True] in seen, f"sync link states {seen}")
    expect(len([c for c in bw_calls() if c["argv"] == ["sync"]]) == syncs + 1, "two clicks ran bw sync twice")
    expect(len(app.sent("vault_refresh")) == 1, f"refresh requests {app.sent('vault_refresh')}")
    synced = app.text("last-sync-value")
    expect(str(time.gmtime().tm_year) in synced, f"last sync {synced!r}")
    expect(error_line(app) is None, f"a notice after a good sync: {error_line(app)!r}")


@check
def a_failed_sync_warns_and_keeps_the_last_sync_time(app):
    failing = [r for r in rules() if r["args"] != ["sync"]]
    failing.insert(0, {"args": ["sync"], "stderr": "Syncing failed: offline", "exit": 1})
    write_scenario(failing)
    before = app.text("last-sync-value")
    time.sleep(1.1)  # a new time would read differently
    app.find("sync-button").click()
    app.wait_js("document.getElementById('sync-button').textContent === 'Sync'"
                " && !document.getElementById('sync-button').classList.contains('is-disabled')", 15, "the sync to end")
    wait_until(lambda: error_line(app), 5, "the sync warning")
    expect(error_line(app) == "Sync failed. Continuing with available vault data.", f"notice {error_line(app)!r}")
    expect(app.text("last-sync-value") == before, f"last sync {before!r} became {app.text('last-sync-value')!r}")
    write_scenario(rules())


@check
def the_theme_reaches_every_window(app):
    app.activate("terms-button")
    wait_until(lambda: x_visible("Terms & License"), 10, "the terms window")

    def themes():
        found = {}
        for name in ("index", "settings", "terms"):
            app.page(name)
            found[name] = app.js("return document.body.getAttribute('data-theme')")
        return found

    for theme in ("light", "dark"):
        app.page("settings")
        Select(app.find("appearance-select")).select_by_value(theme)
        wait_until(lambda: themes() == {"index": theme, "settings": theme, "terms": theme}, 10,
                   f"every page in the {theme} theme")
        expect(app.js("return localStorage.getItem('vantle.theme')") == theme, "the theme was not stored")
    # "system" draws in the desktop's preference, light here, so each page
    # must leave the dark theme chosen before.
    app.page("settings")
    desktop = app.js("return matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light'")
    expect(desktop == "light", "the test desktop prefers the dark theme")
    Select(app.find("appearance-select")).select_by_value("system")
    wait_until(lambda: themes() == {"index": "light", "settings": "light", "terms": "light"}, 10,
               "every page back on the desktop's theme")
    expect(app.js("return localStorage.getItem('vantle.theme')") == "system", "the system choice was not stored")
    app.page("terms").keys(Keys.ESCAPE)
    wait_until(lambda: not x_visible("Terms & License"), 5, "the terms window to hide")


@check
def a_locked_vault_shows_the_account_as_locked(app):
    locked = [r for r in rules() if r["args"] != ["status"]]
    locked.insert(0, {"args": ["status"], "stdout": {"status": "locked", "userEmail": EMAIL, "serverUrl": SERVER}})
    write_scenario(locked)
    app.page("index")

    # A show checks the session unless a check ran in the last few seconds:
    # the overlay is shown until one did. The settings page may ask bw's
    # status first and end the session itself, without the overlay's
    # event, so the end is read from the session: a search is refused.
    def checked_and_ended():
        expect(app.invoke("show_main") == {"ok": None}, "show_main failed")
        answer = app.invoke("vault_search", {"query": "git"})
        return answer.get("err", {}).get("kind") == "unauthenticated"

    wait_until(checked_and_ended, 15, "the session to end")
    expect(app.invoke("open_settings") == {"ok": None}, "open_settings failed")
    wait_until(lambda: x_visible("Settings"), 10, "the settings window")
    app.page("settings")
    app.js("document.dispatchEvent(new Event('visibilitychange'));")
    app.wait_js("document.getElementById('last-sync-value').textContent === 'Locked'", 10, "the locked state")
    expect(app.text("account-label") == f"Account ({EMAIL}) [EU]", f"account {app.text('account-label')!r}")
    expect(app.text("logout-button") == "Sign Out", f"account link {app.text('logout-button')!r}")
    expect(app.js("return document.getElementById('sync-button').classList.contains('is-disabled')"),
           "sync is enabled while locked")
    write_scenario(rules())


@check
def signing_out_and_in(app):
    # The check before left the vault locked; a page copies only what it read
    # in a live session, so the overlay unlocks and searches first.
    app.page("index")
    expect("ok" in app.invoke("bw_unlock", {"password": "pw"}), "the unlock before the copy")
    expect("ok" in app.invoke("vault_search", {"query": "git"}), "the search before the copy")
    # The overlay loads its page again once the account's server is gone
    # (its site icons came from there): this document does not outlive it.
    app.js("window.__beforeSignOut = true;")
    app.page("settings")
    # A secret copied before the sign-out leaves the clipboard with it.
    app.driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        " window.webkit.messageHandlers.vantle.postMessage("
        "{kind: 'host', op: 'clipboard.writeText', args: {text: 'hunter2-gh'}}).then(done, done);")
    expect(clipboard() == "hunter2-gh", f"the copy before the sign-out: {clipboard()!r}")
    # Signed out, bw reports nobody signed in; the overlay asks it again.
    write_scenario([{"args": ["logout"], "stdout": "You have logged out."},
                    {"args": ["status"], "stdout": {"status": "unauthenticated"}}])
    app.activate("logout-button")
    wait_until(lambda: not x_visible("Settings"), 5, "the settings window to hide")
    wait_until(lambda: any(c["argv"] == ["logout"] for c in bw_calls()), 5, "bw logout")
    wait_until(lambda: clipboard() in (None, ""), 5, "the copied secret to leave the clipboard")
    app.page("index")
    app.wait_js("!window.__beforeSignOut && !document.getElementById('login-form').classList.contains('is-hidden')",
                10, "the overlay's page loaded again, with its sign-in form")
    open_settings(app)
    app.wait_js("document.getElementById('logout-button').textContent === 'Sign In'", 10, "the signed-out state")
    expect(app.text("account-label") == "Account (Not signed in)", f"account {app.text('account-label')!r}")
    expect(app.text("last-sync-value") == "Not signed in", f"last sync {app.text('last-sync-value')!r}")
    expect(app.js("return document.getElementById('sync-button').classList.contains('is-disabled')"),
           "sync is enabled while signed out")
    app.activate("logout-button")
    wait_until(lambda: overlay_shown() and not x_visible("Settings"), 5, "the overlay instead of the settings")


if __name__ == "__main__":
    sys.exit(run_checks("settings pages", start_app))
