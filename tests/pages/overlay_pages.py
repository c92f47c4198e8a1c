"""The overlay page in the real engine: unlock, the first vault load, search
(debounce, stale answers, ranking), selection, the copy keys with the
clipboard (also while a search is on its way, after a code's period, and
when the request fails), live TOTP codes, opening an address, then sign-in
and a session problem that goes to a desktop notification; a stale vault
synced in the background as the overlay shows; last, site icons switched
off send no request to the icon service."""
import http.server
import os
import sys
import threading
import time

from pagekit import *  # noqa: F401,F403  (the test vocabulary)

TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc="
EMAIL = "me@example.org"
# The sign-in checks choose the EU cloud; the account the other checks use is
# on the US cloud, bw's default, whose icon service the overlay's content
# policy allows from its first load (another server's makes it load again
# once the status names it: see the site icon check).
SERVER = "https://vault.bitwarden.eu"
ACCOUNT_SERVER = "https://vault.bitwarden.com"
SCOPE = f"bitwarden::{EMAIL}::{ACCOUNT_SERVER}::"
UNLOCK = ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"]
GITHUB_SECRET = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
GITEA_SECRET = "JBSWY3DPEHPK3PXP"
GITEA_PERIOD = 3

# Listed in an order the ranking must change.
ITEMS = [
    {"id": "forge", "name": "Forge", "type": 1,
     "login": {"username": "gitter", "password": "pw-forge", "uris": [{"uri": "https://forge.example"}]}},
    {"id": "note", "name": "My git notes", "type": 2, "notes": "no secrets"},
    {"id": "gitlab", "name": "GitLab", "type": 1,
     "login": {"username": "lab@example.org", "password": "pw-lab", "uris": [{"uri": "www.gitlab.com/users"}]}},
    {"id": "github", "name": "GitHub", "type": 1,
     "login": {"username": "octo", "password": "hunter2-gh", "totp": GITHUB_SECRET,
               "uris": [{"uri": "https://github.com/login"}]}},
    {"id": "gitea", "name": "Gitea", "type": 1,
     "login": {"username": "tea", "password": "pw-tea",
               "totp": f"otpauth://totp/Gitea:tea?secret={GITEA_SECRET}&period={GITEA_PERIOD}",
               "uris": [{"uri": "https://gitea.example.org"}]}},
    {"id": "postbox", "name": "Postbox", "type": 1,
     "login": {"username": "ada", "password": "pw-post",
               "uris": [{"uri": "mailto:ada@example.org?attach=/home/ada/.ssh/id_ed25519&subject=hi"}]}},
    {"id": "bank-ru", "name": "Пароль банка", "type": 1, "login": {"username": "иван", "password": "pw-ru"}},
    {"id": "bank-ja", "name": "銀行口座", "type": 1, "login": {"username": "taro", "password": "pw-ja"}},
    {"id": "dessert", "name": "Crème Brûlée", "type": 1, "login": {"username": "chef", "password": "pw-fr"}},
    {"id": "visa", "name": "Visa Gold", "type": 3,
     "card": {"cardholderName": "Ada Lovelace", "brand": "Visa", "number": "4111111111114242",
              "expMonth": "7", "expYear": "2031", "code": "123"}},
]


def status(state, session=None, server=ACCOUNT_SERVER):
    rule = {"args": ["status"], "stdout": {"status": state, "userEmail": EMAIL, "serverUrl": server}}
    if session is not None:
        rule["env"] = {"BW_SESSION": session}
    return rule


def vault_rules(sync_fails=False, list_sleep=0, server=ACCOUNT_SERVER):
    return [
        status("unlocked", TOKEN, server),
        status("locked", server=server),
        {"args": UNLOCK, "env": {"BW_PASSWORD": "correct horse"}, "stdout": TOKEN},
        {"args": ["sync"], "exit": 1 if sync_fails else 0,
         "stderr": "Syncing failed: network unreachable" if sync_fails else ""},
        {"args": ["list", "items"], "sleep": list_sleep, "stdout": ITEMS},
    ]


def start_app():
    write_preferences()
    write_scenario([status("locked")])
    return App().start().page("index")


# Watches an element's text and attributes, so a state that lasts a few
# hundred milliseconds can be checked afterwards.
WATCH = """
const [id, key] = arguments;
const element = document.getElementById(id);
const log = (window.__watched ??= {})[key] = [];
const note = () => log.push({ at: performance.now(), text: element.textContent, disabled: element.disabled,
                              busy: element.getAttribute("aria-busy") });
note();
new MutationObserver(note).observe(element, { attributes: true, childList: true, characterData: true, subtree: true });
"""


def watch(app, element_id):
    app.js(WATCH, element_id, element_id)


def watched(app, element_id):
    return app.js("return (window.__watched || {})[arguments[0]] || [];", element_id)


def busy_span(log, label):
    """How long (ms) the watched button showed `label` while busy, or None."""
    start = next((e["at"] for e in log if e["text"] == label and e["disabled"] and e["busy"] == "true"), None)
    if start is None:
        return None
    end = next((e["at"] for e in log if e["at"] > start and e["text"] != label), None)
    return None if end is None else end - start


def notice(app):
    return app.js("const b = document.getElementById('status-banner');"
                  " return {shown: !b.classList.contains('is-hidden'), error: b.classList.contains('is-error'),"
                  " text: b.querySelector('.inline-notice__message')?.textContent ?? ''};")


def tiles(app):
    return app.js("return [...document.querySelectorAll('#results-list .result-item')].map((t) => ({"
                  " id: t.dataset.id, name: t.querySelector('.result-title').textContent,"
                  " subtitle: t.querySelector('.result-subtitle-text').textContent,"
                  " code: t.querySelector('.result-subtitle-totp').textContent,"
                  " codeShown: !t.querySelector('.result-subtitle-meta').hidden"
                  "   && getComputedStyle(t.querySelector('.result-subtitle-meta')).display !== 'none',"
                  " active: t.classList.contains('is-active'),"
                  " brand: t.querySelector('.card-brand-svg')?.getAttribute('data-brand') ?? null}));")


def list_message(app):
    return app.js("const box = document.querySelector('#results-list .results-empty');"
                  " return box ? box.textContent : null;")


def search_value(app):
    return app.js("return document.getElementById('search-input').value;")


def clear_search(app):
    app.js("const box = document.getElementById('search-input'); box.focus();")
    app.chord(Keys.CONTROL, "a")
    app.keys(Keys.BACKSPACE)
    app.wait_js("document.getElementById('search-input').value === ''", 5)


def search(app, query, expected_count=None):
    """Types a query into an empty search box and waits for its tiles."""
    clear_search(app)
    app.clear_sent()
    app.keys(query)
    if expected_count is not None:
        wait_until(lambda: len(tiles(app)) == expected_count and not list_message(app), 10,
                   f"{expected_count} tiles for {query!r}")
    return tiles(app)


def overlay_shown():
    return x_visible("Vantle")


def show_overlay(app):
    x_key("alt+shift+p")
    wait_until(overlay_shown, 10, "the overlay to show after the hotkey")
    app.wait_js("document.activeElement && document.activeElement.id === 'search-input'", 5,
                "the search box to take the focus after a show")


def hidden_after_copy(app, expected_clipboard):
    wait_until(lambda: clipboard() == expected_clipboard, 10, f"the clipboard to hold {expected_clipboard!r}")
    wait_until(lambda: not overlay_shown(), 10, "the overlay to hide after the copy")
    expect(search_value(app) == "" and tiles(app) == [], "the search was not reset after the copy")


def formatted(code):
    half = len(code) // 2
    return code if len(code) <= 4 else f"{code[:half]} {code[half:]}"


@check
def locked_vault_shows_the_unlock_form(app):
    app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 20,
                "the unlock form")
    expect(not app.shown("login-form"), "the sign-in form is shown with the unlock form")
    expect(not app.shown("results-view"), "the results view is shown while locked")
    expect(app.text("auth-title") == "Connect Bitwarden", f"title: {app.text('auth-title')!r}")
    expect(app.active_id() == "unlock-password", f"focus is on {app.active_id()!r}")
    expect(overlay_shown(), "the overlay is not on screen")


@check
def empty_password_is_refused_without_a_request(app):
    calls = len(bw_calls())
    app.keys(Keys.ENTER)
    app.wait_js("document.querySelector('#status-banner .inline-notice__message').textContent !== ''", 5)
    shown = notice(app)
    expect(shown == {"shown": True, "error": True, "text": "Password is required to unlock."}, f"notice: {shown}")
    expect(len(bw_calls()) == calls, "an empty password still ran bw")


@check
def failed_unlock_stays_busy_then_shows_the_error(app):
    write_scenario([status("locked"),
                    {"args": UNLOCK, "exit": 1, "stderr": "Invalid master password."}])
    watch(app, "unlock-button")
    app.find("unlock-password").send_keys("wrong" + Keys.ENTER)
    app.wait_js("document.getElementById('unlock-button').textContent === 'Unlock'"
                " && !document.getElementById('unlock-button').disabled"
                " && document.querySelector('#status-banner .inline-notice__message').textContent !== ''", 15)
    span = busy_span(watched(app, "unlock-button"), "Connecting...")
    # bw failed at once; the button still stays busy for its 300 ms.
    expect(span is not None and span >= 290, f"busy for {span} ms, not at least 300")
    expect(app.js("return document.getElementById('unlock-button').getAttribute('aria-busy')") == "false",
           "aria-busy was not reset")
    shown = notice(app)
    expect(shown["error"] and shown["text"] == "bw failed: Invalid master password.", f"notice: {shown}")
    expect(app.js("return document.getElementById('unlock-password').value") == "wrong",
           "the password field was emptied after a failure")


@check
def unlock_loads_the_vault_and_a_sync_warning_becomes_a_notification(app):
    write_scenario(vault_rules(sync_fails=True, list_sleep=1.2))
    notes_before = len(notifications())
    app.js("document.getElementById('unlock-password').value = '';")
    app.find("unlock-password").send_keys("correct horse" + Keys.ENTER)
    # While the first load runs the search box waits, disabled.
    app.wait_js("!document.getElementById('results-view').classList.contains('is-hidden')"
                " && document.getElementById('search-input').disabled", 10, "the disabled search box")
    placeholder = app.js("return document.getElementById('search-input').placeholder")
    expect(placeholder == "Syncing vault...", f"placeholder while loading: {placeholder!r}")
    app.wait_js("!document.getElementById('search-input').disabled", 15, "the search box to be enabled")
    expect(app.active_id() == "search-input", f"focus after the load is on {app.active_id()!r}")
    expect(app.js("return document.getElementById('unlock-password').value") == "", "password left in the field")
    wait_until(lambda: len(notifications()) > notes_before, 10, "a desktop notification")
    note = notifications()[-1]
    expect(note["summary"] == "Vantle" and note["body"] == "Sync failed. Continuing with available vault data.",
           f"notification: {note}")
    expect(not notice(app)["shown"], f"the sync warning also went to the notice: {notice(app)}")
    unlocks = [c for c in bw_calls() if c["argv"] == UNLOCK]
    expect(unlocks[-1]["env"]["BW_PASSWORD"] == "correct horse", "the password did not reach bw unchanged")
    listing = [c for c in bw_calls() if c["argv"] == ["list", "items"]]
    expect(listing and listing[-1]["env"]["BW_SESSION"] == TOKEN, "bw list items ran without the session")


@check
def short_queries_send_nothing(app):
    app.clear_sent()
    app.keys("gi  ")
    time.sleep(0.5)
    expect(app.sent("vault_search") == [], f"searched for a short query: {app.sent('vault_search')}")
    expect(tiles(app) == [] and list_message(app) is None, "a short query shows something")
    expect(app.text("search-meta") == "🔍", f"count: {app.text('search-meta')!r}")
    # Two letters with blanks between them fold to three characters.
    clear_search(app)
    app.clear_sent()
    app.keys("g  i")
    wait_until(lambda: app.sent("vault_search"), 5, "the search for 'g  i'")
    expect(app.sent("vault_search")[0]["message"]["args"] == {"query": "g i", "limit": 20},
           f"sent {app.sent('vault_search')}")


@check
def typing_searches_once_after_a_pause(app):
    clear_search(app)
    app.clear_sent()
    app.keys("gith")
    expect(list_message(app) in ("Searching...", None), f"list message {list_message(app)!r}")
    wait_until(lambda: len(tiles(app)) == 1, 10, "the GitHub tile")
    searches = app.sent("vault_search")
    expect([s["message"]["args"]["query"] for s in searches] == ["gith"], f"searches: {searches}")
    last_key = max(app.js("return window.__pageSpy.keys"))
    waited = searches[0]["at"] - last_key
    expect(waited >= 130, f"searched {waited:.0f} ms after the last key, not after the 140 ms pause")
    expect(tiles(app)[0]["name"] == "GitHub", f"tiles: {tiles(app)}")
    expect(app.text("search-meta") == "1 item found", f"count: {app.text('search-meta')!r}")


@check
def results_follow_the_native_ranking(app):
    shown = search(app, "git", 5)
    native = app.invoke("vault_search", {"query": "git", "limit": 20})["ok"]
    expect([t["name"] for t in shown] == [r["name"] for r in native],
           f"shown {[t['name'] for t in shown]}, ranked {[r['name'] for r in native]}")
    listed = [i["name"] for i in ITEMS if i["name"] in {t["name"] for t in shown}]
    expect([t["name"] for t in shown] != listed, "the tiles are in listing order, not ranked")
    # Names that start with the query come before a username match.
    expect(shown[-1]["name"] == "Forge", f"tiles: {[t['name'] for t in shown]}")
    expect([t["id"] for t in shown] == [SCOPE + next(i["id"] for i in ITEMS if i["name"] == t["name"])
                                        for t in shown], "tile ids are not the item keys")
    expect(app.text("search-meta") == "5 items found", f"count: {app.text('search-meta')!r}")
    expect([t["active"] for t in shown] == [True, False, False, False, False], "the first tile is not selected")


@check
def selection_wraps_around(app):
    def active():
        return [t["active"] for t in tiles(app)].index(True)
    app.keys(Keys.ARROW_UP)
    wait_until(lambda: active() == 4, 5, "Arrow Up on the first tile to select the last")
    app.keys(Keys.ARROW_DOWN)
    wait_until(lambda: active() == 0, 5, "Arrow Down on the last tile to select the first")
    app.keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN)
    wait_until(lambda: active() == 2, 5, "two Arrow Downs to select the third tile")


@check
def answers_that_arrive_late_are_dropped(app):
    # The answer for "gite" is held back until after the one for "gith".
    app.js("window.__pageSpy.holdSearch = {gite: 1500, gitl: 1500};")
    clear_search(app)
    app.clear_sent()
    app.keys("gite")
    wait_until(lambda: app.sent("vault_search"), 5, "the search for 'gite'")
    app.keys(Keys.BACKSPACE, "h")
    wait_until(lambda: [t["name"] for t in tiles(app)] == ["GitHub"], 10, "the tiles for 'gith'")
    time.sleep(1.8)
    expect([t["name"] for t in tiles(app)] == ["GitHub"], f"the late answer replaced the list: {tiles(app)}")
    # An answer that arrives after the box was cleared is dropped too.
    clear_search(app)
    app.clear_sent()
    app.keys("gitl")
    wait_until(lambda: app.sent("vault_search"), 5, "the search for 'gitl'")
    clear_search(app)
    time.sleep(1.8)
    expect(tiles(app) == [] and list_message(app) is None, f"the late answer was shown: {tiles(app)}")
    app.js("window.__pageSpy.holdSearch = {};")


@check
def totp_codes_are_live(app):
    search(app, "git", 5)
    by_name = lambda: {t["name"]: t for t in tiles(app)}  # noqa: E731
    wait_until(lambda: by_name()["GitHub"]["code"], 5, "GitHub's code")
    expected = {f"[{formatted(totp_code(GITHUB_SECRET, at=time.time() + d))}]" for d in (-2, 0, 2)}
    expect(by_name()["GitHub"]["code"] in expected, f"GitHub shows {by_name()['GitHub']['code']}, not {expected}")
    expect(by_name()["GitLab"]["code"] == "" and not by_name()["GitLab"]["codeShown"], "GitLab shows a code slot")
    # Gitea's codes last 3 s: the page asks again and shows the next code.
    first = by_name()["Gitea"]["code"]
    expect(first, "Gitea shows no code")
    requests = len(app.sent("vault_totp_codes"))
    wait_until(lambda: by_name()["Gitea"]["code"] != first, 8, "Gitea's next code")
    expect(len(app.sent("vault_totp_codes")) > requests, "the code changed without a new request")
    now = time.time()
    expected = {f"[{formatted(totp_code(GITEA_SECRET, GITEA_PERIOD, at=now + d))}]" for d in (-1, 0)}
    expect(by_name()["Gitea"]["code"] in expected, f"Gitea shows {by_name()['Gitea']['code']}, not {expected}")


@check
def enter_copies_the_password_and_hides(app):
    search(app, "github", 1)
    events_before = len(app.events())
    app.keys(Keys.ENTER)
    hidden_after_copy(app, "hunter2-gh")
    wait_until(lambda: any(e["name"] == "overlay-hidden" for e in app.events()[events_before:]), 5,
               "the overlay-hidden event")
    copies = app.sent("vault_copy_password")
    expect(copies and copies[-1]["message"]["args"] == {"itemId": SCOPE + "github"}, f"copy request: {copies}")


@check
def hotkey_shows_the_overlay_with_the_search_box_focused(app):
    show_overlay(app)
    expect(search_value(app) == "", "the search box is not empty after a show")


@check
def control_c_copies_the_username(app):
    search(app, "gitlab", 1)
    app.chord(Keys.CONTROL, "c")
    hidden_after_copy(app, "lab@example.org")
    show_overlay(app)


@check
def control_c_with_text_selected_is_the_browsers_copy(app):
    search(app, "gitlab", 1)
    app.js("document.getElementById('search-input').select();")
    app.chord(Keys.CONTROL, "c")
    wait_until(lambda: clipboard() == "gitlab", 5, "the selected text on the clipboard")
    time.sleep(0.5)
    expect(overlay_shown(), "the overlay hid after copying selected text")
    expect(search_value(app) == "gitlab", "the search was reset")


@check
def control_t_copies_the_current_code(app):
    search(app, "github", 1)
    wait_until(lambda: tiles(app)[0]["code"], 5, "GitHub's code")
    shown = tiles(app)[0]["code"].strip("[]").replace(" ", "")
    app.chord(Keys.CONTROL, "t")
    hidden_after_copy(app, shown)
    expect(shown in {totp_code(GITHUB_SECRET, at=time.time() + d) for d in (-3, 0)}, f"copied {shown}")
    show_overlay(app)


@check
def control_t_without_a_code_does_nothing(app):
    set_clipboard("untouched")
    search(app, "gitlab", 1)
    app.chord(Keys.CONTROL, "t")
    time.sleep(0.7)
    expect(overlay_shown(), "the overlay hid")
    expect(clipboard() == "untouched", f"the clipboard holds {clipboard()!r}")
    expect(not notice(app)["shown"], f"a notice appeared: {notice(app)}")


@check
def a_card_shows_its_brand_and_copies_its_fields(app):
    tile = search(app, "visa", 1)[0]
    expect(tile["subtitle"] == "•••• 4242 • 7/31", f"subtitle {tile['subtitle']!r}")
    expect(tile["code"] == "[CVV: ***]" and tile["codeShown"], f"code slot {tile['code']!r}")
    expect(tile["brand"] == "visa", f"brand drawing {tile['brand']!r}")
    expect(app.sent("vault_totp_codes") == [], "codes were asked for a card")
    app.keys(Keys.ENTER)
    hidden_after_copy(app, "4111111111114242")
    for key, value in (("c", "Ada Lovelace"), ("t", "123")):
        show_overlay(app)
        search(app, "visa", 1)
        app.chord(Keys.CONTROL, key)
        hidden_after_copy(app, value)
    show_overlay(app)


@check
def keys_pressed_while_searching_act_on_the_new_list(app):
    # Gitea is on screen; the query moves on toward another item and the key
    # comes at once, while that search is on its way (its answer held back).
    for query, key, expected in (("gith", Keys.ENTER, "hunter2-gh"),
                                 ("gitl", (Keys.CONTROL, "c"), "lab@example.org")):
        search(app, "gite", 1)
        app.js("window.__pageSpy.holdSearch = {[arguments[0]]: 700};", query)
        app.press(Keys.BACKSPACE, query[-1], key)
        hidden_after_copy(app, expected)
        app.js("window.__pageSpy.holdSearch = {};")
        show_overlay(app)


@check
def enter_while_searching_copies_nothing_when_the_new_list_is_empty(app):
    set_clipboard("untouched")
    search(app, "gite", 1)
    app.keys("zz", Keys.ENTER)
    wait_until(lambda: list_message(app) == "No items found", 5, "the empty list for 'gitezz'")
    time.sleep(0.5)
    expect(clipboard() == "untouched", f"the clipboard holds {clipboard()!r}")
    expect(overlay_shown(), "the overlay hid")
    expect(app.sent("vault_copy_password") == [], f"copy requests {app.sent('vault_copy_password')}")


@check
def control_t_after_the_codes_period_copies_the_current_code(app):
    shown = search(app, "git", 5)
    index = [t["name"] for t in shown].index("Gitea")
    app.keys(*[Keys.ARROW_DOWN] * index)
    wait_until(lambda: tiles(app)[index]["active"] and tiles(app)[index]["code"], 5, "Gitea selected with its code")
    # From here the list's refreshes are late; a refresh already on its way lands first.
    app.js("window.__pageSpy.holdCodesWithoutKey = 10000;")
    time.sleep(0.3)
    displayed = tiles(app)[index]["code"].strip("[]").replace(" ", "")
    wait_until(lambda: totp_code(GITEA_SECRET, GITEA_PERIOD) != displayed, 5, "the shown code's period to end")
    expect(tiles(app)[index]["code"].strip("[]").replace(" ", "") == displayed, "the shown code was refreshed")
    app.chord(Keys.CONTROL, "t")
    wait_until(lambda: not overlay_shown(), 10, "the overlay to hide after the copy")
    copied = clipboard()
    now = time.time()
    expect(copied != displayed, f"copied the expired code {displayed}")
    current = {totp_code(GITEA_SECRET, GITEA_PERIOD, at=now + d) for d in (-1.5, -0.75, 0)}
    expect(copied in current, f"copied {copied!r}, not one of {current}")
    app.js("window.__pageSpy.holdCodesWithoutKey = 0;")
    show_overlay(app)


@check
def a_refused_card_field_is_reported_as_enter_reports_it(app):
    # Enter on the same tile shows the native side's message in the notice.
    # The card leaves the vault while its tile is on screen: the native side
    # refuses the copy.
    gone = {"kind": "missing_field", "message": "Selected item is no longer in the cache"}
    without_card = vault_rules()
    without_card[-1] = dict(without_card[-1], stdout=[item for item in ITEMS if item["id"] != "visa"])
    for key in ("c", "t"):
        search(app, "visa", 1)
        write_scenario(without_card)
        expect("ok" in app.invoke("vault_refresh"), "the reload without the card failed")
        set_clipboard("untouched")
        app.chord(Keys.CONTROL, key)
        app.wait_js("document.querySelector('#status-banner .inline-notice__message').textContent !== ''", 5,
                    f"a notice after Ctrl+{key.upper()}")
        shown = notice(app)
        expect(shown["error"] and shown["text"] == gone["message"], f"notice after Ctrl+{key.upper()}: {shown}")
        expect(overlay_shown() and clipboard() == "untouched", "the overlay hid or the clipboard changed")
        write_scenario(vault_rules())
        expect("ok" in app.invoke("vault_refresh"), "the reload with the card failed")
        app.find("status-banner").find_element(By.CLASS_NAME, "inline-notice__dismiss").click()


@check
def control_o_opens_the_address_and_keeps_the_overlay(app):
    search(app, "gitlab", 1)
    expect(tiles(app)[0]["subtitle"] == "gitlab.com • lab@example.org", f"subtitle {tiles(app)[0]['subtitle']!r}")
    app.chord(Keys.CONTROL, "o")
    wait_until(browser_calls, 10, "the fake browser")
    expect(browser_calls() == ["https://www.gitlab.com/users"], f"browser got {browser_calls()}")
    time.sleep(0.3)
    expect(overlay_shown() and search_value(app) == "gitlab", "the overlay changed after opening the address")


@check
def control_o_on_a_mail_address_leaves_its_query_out(app):
    search(app, "postbox", 1)
    opened = len(browser_calls())
    app.chord(Keys.CONTROL, "o")
    wait_until(lambda: len(browser_calls()) > opened, 10, "the mail client")
    expect(browser_calls()[-1] == "mailto:ada@example.org", f"the mail client got {browser_calls()[-1]!r}")


@check
def names_in_any_script_are_found(app):
    for query, name in (("банк", "Пароль банка"), ("ПАРОЛЬ", "Пароль банка"), ("銀行口", "銀行口座"),
                        ("creme", "Crème Brûlée"), ("BRÛL", "Crème Brûlée")):
        shown = search(app, query, 1)
        expect(shown[0]["name"] == name, f"{query!r} found {shown}")
    # Two ideographs are a query, one is not; the page sends what the native
    # search would search, and nothing else.
    search(app, "銀行", 1)
    expect(app.sent("vault_search")[-1]["message"]["args"]["query"] == "銀行", "the two-character query was not sent")
    for short in ("銀", "éa", "ба"):
        clear_search(app)
        app.clear_sent()
        app.keys(short)
        time.sleep(0.6)  # past the pause after which a query is sent
        expect(app.sent("vault_search") == [] and tiles(app) == [], f"{short!r} was searched")


@check
def copy_keys_work_with_a_russian_layout(app):
    search(app, "gitlab", 1)
    opened = len(browser_calls())
    with SecondLayout("ru") as keyboard:
        keyboard.press("Control_L", "o")
        wait_until(lambda: len(browser_calls()) > opened, 10, "Ctrl+O to open the address")
        keyboard.press("Control_L", "c")
        hidden_after_copy(app, "lab@example.org")
    show_overlay(app)
    search(app, "github", 1)
    wait_until(lambda: tiles(app)[0]["code"], 5, "GitHub's code")
    with SecondLayout("ru") as keyboard:
        keyboard.press("Control_L", "t")
        wait_until(lambda: clipboard().isdigit() and not overlay_shown(), 10, "Ctrl+T to copy the code and hide")
        expect(clipboard() in {totp_code(GITHUB_SECRET, at=time.time() + d) for d in (-3, 0)},
               f"copied {clipboard()!r}")
    show_overlay(app)
    # The page's own Alt+Shift+P, as the engine hands it over on that layout
    # where no global hotkey takes it first (a Wayland session).
    app.js("window.dispatchEvent(new KeyboardEvent('keydown',"
           " {key: 'З', code: 'KeyP', altKey: true, shiftKey: true, bubbles: true}));")
    wait_until(lambda: not overlay_shown(), 10, "Alt+Shift+P on the Russian layout to hide the overlay")
    show_overlay(app)


@check
def escape_hides_and_clears(app):
    app.keys(Keys.ESCAPE)
    wait_until(lambda: not overlay_shown(), 5, "Escape to hide the overlay")
    expect(search_value(app) == "" and tiles(app) == [], "Escape left the search")
    show_overlay(app)


@check
def a_card_field_refused_for_a_locked_vault_asks_for_the_unlock_form(app):
    locked = {"kind": "unauthenticated", "message": "Vault is locked or session expired"}
    search(app, "visa", 1)
    app.js("window.__pageSpy.failCommands = {vault_copy_card_cvv: arguments[0]};", locked)
    notes_before = len(notifications())
    app.chord(Keys.CONTROL, "t")
    wait_until(lambda: len(notifications()) > notes_before, 10, "a desktop notification")
    expect(notifications()[-1]["body"] == locked["message"], f"notification {notifications()[-1]}")
    app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 10,
                "the unlock form after a locked-vault answer")
    expect(overlay_shown(), "the overlay hid")
    app.js("window.__pageSpy.failCommands = {};")


@check
def a_session_message_no_notification_server_takes_goes_to_the_notice(app):
    locked = {"kind": "unauthenticated", "message": "Vault is locked or session expired"}
    refuse = os.environ["NOTES"] + ".refuse"
    open(refuse, "w").close()
    try:
        app.js("window.__pageSpy.failCommands = {bw_unlock: arguments[0]};", locked)
        notes_before = len(notifications())
        app.find("unlock-password").send_keys("pw" + Keys.ENTER)
        wait_until(lambda: notice(app)["shown"], 10, "the notice after a refused notification")
        shown = notice(app)
        expect(shown["text"] == locked["message"], f"notice: {shown}")
        expect(len(notifications()) == notes_before, "the refusing server logged a notification")
    finally:
        os.remove(refuse)
        app.js("window.__pageSpy.failCommands = {};")


@check
def signing_out_shows_the_sign_in_form(app):
    calls = len(bw_calls())
    write_scenario([{"args": ["logout"], "stdout": "You have logged out."}, status("unauthenticated")])
    # The settings page's sign-out sends this command; the overlay follows the event.
    expect(app.invoke("bw_logout") == {"ok": None}, "bw_logout failed")
    app.wait_js("!document.getElementById('login-form').classList.contains('is-hidden')"
                " && document.getElementById('results-view').classList.contains('is-hidden')", 10,
                "the sign-in form after bw-logged-out")
    expect(app.active_id() == "login-client-id", f"focus is on {app.active_id()!r}")
    # The overlay then asks bw which form fits; let that call land here, not
    # in the next check's count.
    wait_until(lambda: any(call["argv"][:1] == ["status"] for call in bw_calls()[calls:]), 10,
               "the status check after bw-logged-out")


@check
def sign_in_needs_both_fields(app):
    calls = len(bw_calls())
    app.find("login-client-id").send_keys("user.1234")
    app.keys(Keys.ENTER)
    app.wait_js("document.querySelector('#status-banner .inline-notice__message').textContent !== ''", 5)
    shown = notice(app)
    expect(shown == {"shown": True, "error": True, "text": "Client ID and Client Secret are required."},
           f"notice: {shown}")
    expect(len(bw_calls()) == calls, "bw ran for an incomplete form")


def choose_region(app, value):
    app.js("const select = document.getElementById('login-region'); select.value = arguments[0];"
           " select.dispatchEvent(new Event('change'));", value)


@check
def a_self_hosted_address_is_asked_for_and_checked_before_bw_runs(app):
    expect(not app.shown("login-server-url"), "the Server URL field shows for a cloud region")
    choose_region(app, "self-hosted")
    expect(app.shown("login-server-url"), "no Server URL field for a self-hosted server")
    expect(app.active_id() == "login-server-url", f"focus is on {app.active_id()!r}")
    calls = len(bw_calls())
    app.keys("http://vault.example.com")
    app.find("login-client-secret").send_keys("client-secret" + Keys.ENTER)
    app.wait_js("document.querySelector('#status-banner .inline-notice__message').textContent !== ''", 10)
    shown = notice(app)
    expect(shown == {"shown": True, "error": True,
                     "text": "The Server URL must start with https:// (bw refuses other addresses)."},
           f"notice: {shown}")
    expect(len(bw_calls()) == calls, "bw ran for an address that was refused")
    sent = app.sent("bw_login_apikey")[-1]["message"]["args"]
    expect(sent["region"] == "self-hosted" and sent["serverUrl"] == "http://vault.example.com",
           f"sent {sent}")
    app.wait_js("document.getElementById('connect-button').textContent === 'Connect'"
                " && !document.getElementById('connect-button').disabled", 5, "the connect button to be idle")
    choose_region(app, "eu")
    expect(not app.shown("login-server-url"), "the Server URL field stayed for the EU cloud")
    app.js("document.getElementById('login-client-secret').value = '';")


@check
def a_rejected_key_gets_the_plain_message(app):
    write_scenario([
        {"args": ["config", "server", SERVER], "stdout": "Saved setting `config`."},
        {"args": ["login", "--apikey"], "exit": 1,
         "stderr": "(node:42) Warning: something\nThe provided key is not the expected type.\n"},
    ])
    app.js("document.getElementById('login-region').value = 'eu';")
    watch(app, "connect-button")
    app.find("login-client-secret").send_keys("not-the-secret" + Keys.ENTER)
    app.wait_js("document.getElementById('connect-button').textContent === 'Connect'"
                " && document.querySelector('#status-banner .inline-notice__message').textContent !== ''", 15)
    shown = notice(app)
    expect(shown["text"] == "Invalid credentials. Check your Client ID/Secret or master password.",
           f"notice: {shown}")
    span = busy_span(watched(app, "connect-button"), "Connecting...")
    expect(span is not None and span >= 290, f"busy for {span} ms, not at least 300")
    expect(app.js("return document.getElementById('login-client-secret').value") == "not-the-secret",
           "the secret was emptied after a failure")


@check
def a_locked_vault_during_the_load_goes_to_a_notification(app):
    # Sign-in works and bw then reports the vault unlocked, but no session
    # key was ever given: the load is refused before bw lists anything, a
    # session problem, so no inline notice.
    write_scenario([
        {"args": ["config", "server", SERVER], "stdout": "Saved setting `config`."},
        {"args": ["login", "--apikey"], "stdout": "You are logged in!"},
        status("unlocked"),
        {"args": ["sync"], "stdout": ""},
        {"args": ["list", "items"], "exit": 1, "stderr": "Vault is locked."},
    ])
    notes_before = len(notifications())
    listings_before = len([c for c in bw_calls() if c["argv"] == ["list", "items"]])
    app.js("document.getElementById('login-client-secret').value = '';")
    app.find("login-client-secret").send_keys("client-secret  " + Keys.ENTER)
    wait_until(lambda: len(notifications()) > notes_before, 15, "a desktop notification")
    expect(notifications()[-1]["body"] == "Vault is locked or session expired", f"notification {notifications()[-1]}")
    listings = len([c for c in bw_calls() if c["argv"] == ["list", "items"]])
    expect(listings == listings_before, "the vault was listed without a session")
    app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 10,
                "the unlock form after a locked-vault message")
    expect(not notice(app)["shown"], f"the notice shows {notice(app)}")
    login = [c for c in bw_calls() if c["argv"] == ["login", "--apikey"]][-1]
    expect(login["env"]["BW_CLIENTID"] == "user.1234" and login["env"]["BW_CLIENTSECRET"] == "client-secret  ",
           f"credentials as sent: {login['env']}")
    expect(app.js("return document.getElementById('login-client-secret').value") == "",
           "the secret stayed in the field after signing in")


class SelfHostedServer:
    """A self-hosted server on the loopback address, as far as its icon
    service goes: it counts the requests it gets and answers none."""

    def __init__(self):
        self.paths = []
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.paths.append(self.path)
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"


# What the page sees of its content policy: the images it may and may not
# show, by the violations it is told of.
POLICY_PROBE = """
  return (async () => {
    const seen = [];
    document.addEventListener('securitypolicyviolation',
      (e) => seen.push({directive: e.effectiveDirective, blocked: e.blockedURI, policy: e.originalPolicy}));
    for (const address of arguments[0]) {
      const image = new Image();
      image.src = address;
    }
    await new Promise((done) => setTimeout(done, 1000));
    return seen;
  })();"""


@check
def a_show_syncs_a_stale_vault_behind_the_list_in_use(app):
    """The unlock's sync failed, so the vault is stale: the next show syncs it
    in the background. The list typed meanwhile stays usable, then follows
    the synced items in place, and Enter copies the password changed
    elsewhere."""
    app.stop()
    changed = [dict(item) for item in ITEMS]
    github = next(item for item in changed if item["id"] == "github")
    github["name"] = "GitHub (renamed)"
    github["login"] = {**github["login"], "password": "changed-elsewhere"}
    write_preferences()
    rules = vault_rules()
    rules[3:] = [
        {"args": ["sync"], "exit": 1, "stderr": "Syncing failed: network unreachable", "times": 1},
        {"args": ["sync"], "sleep": 3},
        # The local copy and the listing after the failed sync, then the synced one.
        {"args": ["list", "items"], "stdout": ITEMS, "times": 2},
        {"args": ["list", "items"], "stdout": changed},
    ]
    write_scenario(rules)
    calls_before = len(bw_calls())
    calls = lambda argv: [c for c in bw_calls()[calls_before:] if c["argv"] == argv]  # noqa: E731
    notes_before = len(notifications())
    app = App().start().page("index")
    app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 20, "the unlock form")
    app.find("unlock-password").send_keys("correct horse" + Keys.ENTER)
    app.wait_js("!document.getElementById('search-input').disabled", 15, "the search box to be enabled")
    wait_until(lambda: len(calls(["list", "items"])) == 2, 10, "the listing after the unlock's failed sync")
    wait_until(lambda: len(notifications()) == notes_before + 1, 10, "the unlock's sync warning")
    notes_before += 1

    x_key("Escape")
    wait_until(lambda: not overlay_shown(), 10, "the overlay to hide")
    app.clear_sent()
    show_overlay(app)
    found = search(app, "github", 1)
    expect(found[0]["name"] == "GitHub", f"before the sync lands: {found}")
    wait_until(lambda: any(e["name"] == "vault-synced" for e in app.events()), 15, "the background sync")
    synced = next(e for e in app.events() if e["name"] == "vault-synced")["payload"]
    expect(synced["synced"] is True and synced["warning"] is None, f"vault-synced: {synced}")
    wait_until(lambda: [t["name"] for t in tiles(app)] == ["GitHub (renamed)"], 10,
               "the tile to follow the synced item without typing")
    expect(search_value(app) == "github" and tiles(app)[0]["active"], f"the list in use changed: {tiles(app)}")
    app.keys(Keys.ENTER)
    hidden_after_copy(app, "changed-elsewhere")
    syncs = calls(["sync"])
    expect(len(syncs) == 2 and syncs[-1]["env"]["BW_SESSION"] == TOKEN, f"bw sync calls: {syncs}")
    expect(len(notifications()) == notes_before, f"a successful sync was announced: {notifications()[notes_before:]}")

    # Synced a moment ago: the next show starts none.
    show_overlay(app)
    time.sleep(1)
    expect(len(calls(["sync"])) == 2, "a fresh vault was synced again")
    x_key("Escape")
    return app


@check
def site_icons_come_from_the_accounts_own_server_or_not_at_all(app):
    app.stop()
    server = SelfHostedServer()
    write_preferences()
    write_scenario(vault_rules(server=server.url))
    app = App().start().page("index")
    app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 20, "the unlock form")
    app.find("unlock-password").send_keys("correct horse" + Keys.ENTER)
    app.wait_js("!document.getElementById('search-input').disabled", 15, "the search box to be enabled")

    # The new program's overlay may lose the focus to the window of the one
    # stopped above, and hide, a moment after it showed; the searches need
    # it on screen with the focus, so it is shown until it stays so.
    def stays_on_screen():
        if not overlay_shown():
            show_overlay(app)
        time.sleep(0.5)
        return overlay_shown() and app.js("return document.hasFocus()")

    wait_until(stays_on_screen, 20, "the overlay to stay on screen with the focus")
    # On (the default): the tile asks the server's own icon service (whose
    # 404 leaves the letter).
    search(app, "forge", 1)
    wait_until(lambda: "/icons/forge.example/icon.png" in server.paths, 10,
               "the icon request for forge.example at the server")

    # The page's policy allows that origin and no other, the clouds' icon
    # services included.
    allowed = f"{server.url}/icons/gitea.example.org/icon.png"
    refused = ["https://icons.bitwarden.net/forge.example/icon.png",
               "https://icons.bitwarden.eu/forge.example/icon.png",
               "http://127.0.0.1:1/icons/forge.example/icon.png"]
    seen = app.js(POLICY_PROBE, [allowed] + refused)
    expect(sorted(v["blocked"] for v in seen) == sorted(refused) and
           all(v["directive"] == "img-src" for v in seen), f"violations: {seen}")
    expect(all(f"img-src 'self' {server.url};" in v["policy"] for v in seen), f"policy: {seen}")
    wait_until(lambda: "/icons/gitea.example.org/icon.png" in server.paths, 10, "the allowed image's request")

    expect(app.invoke("settings_set_show_site_icons", {"enabled": False}) == {"ok": None},
           "switching the icons off failed")
    x_key("Escape")
    wait_until(lambda: not overlay_shown(), 10, "the overlay to hide")
    show_overlay(app)
    before = list(server.paths)
    found = search(app, "git", 5)
    time.sleep(2)  # time for any image load to reach the service
    expect(server.paths == before, f"requests with the icons off: {server.paths[len(before):]}")
    images = app.js("return document.querySelectorAll('#results-list .favicon-img').length")
    expect(images == 0, f"{images} icon images among the tiles {found}")
    initials = app.js("return [...document.querySelectorAll('#results-list .favicon-initial')]"
                      ".map((e) => e.textContent);")
    expect(initials == [tile["name"][0].upper() for tile in found], f"letter tiles: {initials}")
    server.server.shutdown()
    return app


if __name__ == "__main__":
    sys.exit(run_checks("overlay pages", start_app))
