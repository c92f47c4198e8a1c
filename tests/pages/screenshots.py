"""Takes the README's screenshots from the real program: the overlay's
sign-in, unlock and results views, the settings and the terms window, each
in the light and the dark theme. Not a test; run it through the page-test
set-up and pass the output directory:

    SHOTS_DIR=$PWD/docs/screenshots VANTLE=$PWD/build/vantle \\
      bash tests/support/with-xvfb.sh -screen 0 1280x800x24 -nolisten tcp -- dbus-run-session -- \\
      bash tests/pages/run_page_test.sh screenshots.py

The pictures are the engine's own snapshots of each page. Those carry no
transparency, so the overlay's see-through margin is painted with a plain
backdrop for the picture.
"""
import base64
import os
import sys
import time

from pagekit import *  # noqa: F401,F403  (the test vocabulary)

OUT = os.environ.get("SHOTS_DIR") or os.path.join(SCRATCH, "shots")
TOKEN = "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc="
EMAIL = "ada@example.org"
SERVER = "https://vault.bitwarden.com"
UNLOCK = ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"]
ITEMS = [
    {"id": "mail", "name": "Acme Mail", "type": 1,
     "login": {"username": "ada@acme.example", "password": "x", "totp": "JBSWY3DPEHPK3PXP",
               "uris": [{"uri": "https://mail.acme.example"}]}},
    {"id": "card", "name": "Acme Corporate Visa", "type": 3,
     "card": {"cardholderName": "Ada Lovelace", "brand": "Visa", "number": "4111111111114242",
              "expMonth": "7", "expYear": "2031", "code": "123"}},
    {"id": "vpn", "name": "Acme VPN", "type": 1,
     "login": {"username": "ada", "password": "x", "uris": [{"uri": "vpn.acme.example"}]}},
    {"id": "wiki", "name": "Acme Wiki", "type": 1,
     "login": {"username": "ada.lovelace", "password": "x", "uris": [{"uri": "https://wiki.acme.example"}]}},
]


def status(state, session=None):
    rule = {"args": ["status"], "stdout": {"status": state, "userEmail": EMAIL, "serverUrl": SERVER}}
    if session:
        rule["env"] = {"BW_SESSION": session}
    return rule


# The engine's snapshot waits for the page's next drawing, which never comes
# on a page at rest (no caret blinking); a one-pixel marker in the bottom
# right corner, 1 % opaque, keeps changing while the picture is taken.
KEEP_DRAWING = """
let marker = document.getElementById('shot-marker');
if (!marker) {
  marker = document.createElement('div');
  marker.id = 'shot-marker';
  marker.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none';
  document.body.append(marker);
}
let tick = 0;
clearInterval(window.__shotTimer);
window.__shotTimer = setInterval(() => {
  marker.style.background = tick++ % 2 ? 'rgba(0,0,0,0.01)' : 'rgba(0,0,0,0.011)';
}, 40);
"""


BACKDROPS = {"light": "#dfe5ee", "dark": "#14171d"}


def shoot(app, name, backdrop=None):
    if backdrop:
        app.js("document.documentElement.style.background = arguments[0];", backdrop)
    # Let animations (window height, notices) settle first.
    time.sleep(0.8)
    app.js(KEEP_DRAWING)
    path = os.path.join(OUT, f"{name}.png")
    try:
        with open(path, "wb") as out:
            out.write(base64.b64decode(app.driver.get_screenshot_as_base64()))
    finally:
        app.js("clearInterval(window.__shotTimer); document.getElementById('shot-marker')?.remove();"
               " document.documentElement.style.background = '';")
    print("wrote", path)


def set_theme(app, theme):
    """Publishes a theme the way the settings page does."""
    app.js("localStorage.setItem('vantle.theme', arguments[0]);"
           " window.webkit.messageHandlers.vantle.postMessage("
           "   {kind: 'emit', event: 'theme-changed', payload: {theme: arguments[0]}});", theme)
    app.wait_js(f"document.body.getAttribute('data-theme') === {theme!r}", 5)


def both_themes(app, name):
    for theme in ("light", "dark"):
        set_theme(app, theme)
        shoot(app, f"{name}-{theme}", BACKDROPS[theme])


def main():
    os.makedirs(OUT, exist_ok=True)
    write_scenario([status("unauthenticated")])
    overlay_and_settings()
    terms()
    return 0


def overlay_and_settings():
    # Terms accepted: the overlay is on screen from the start. (The engine's
    # snapshot of a view that was hidden before it first drew never answers.)
    write_preferences()
    app = App().start()
    try:
        # The overlay's sign-in form, then the unlock form.
        app.page("index")
        app.wait_js("!document.getElementById('login-form').classList.contains('is-hidden')", 10)
        app.js("document.activeElement.blur();")
        both_themes(app, "overlay-sign-in")
        write_scenario([{"args": ["config", "server", SERVER], "stdout": "Saved."},
                        {"args": ["login", "--apikey"], "stdout": "You are logged in!"},
                        status("unlocked", TOKEN), status("locked"),
                        {"args": UNLOCK, "stdout": TOKEN}, {"args": ["sync"], "stdout": ""},
                        {"args": ["list", "items"], "stdout": ITEMS}])
        app.find("login-client-id").send_keys("user.5f1c")
        app.find("login-client-secret").send_keys("secret" + Keys.ENTER)
        app.wait_js("!document.getElementById('unlock-form').classList.contains('is-hidden')", 15)
        app.js("document.activeElement.blur();")
        both_themes(app, "overlay-unlock")

        # Results with a login's live code and a card.
        app.find("unlock-password").send_keys("pw" + Keys.ENTER)
        app.wait_js("!document.getElementById('search-input').disabled"
                    " && !document.getElementById('results-view').classList.contains('is-hidden')", 15)
        app.keys("acme")
        app.wait_js("document.querySelectorAll('.result-item').length === 4"
                    " && document.querySelector('.result-subtitle-totp').textContent.startsWith('[')", 10)
        both_themes(app, "overlay-results")

        # Settings, signed in.
        set_theme(app, "light")
        app.chord(Keys.META, ",")
        wait_until(lambda: x_visible("Settings"), 10, "the settings window")
        app.page("settings")
        app.wait_js("document.getElementById('logout-button').textContent === 'Sign Out'"
                    " && !document.getElementById('environment-row').classList.contains('is-hidden')", 10)
        for theme in ("light", "dark"):
            app.js("const s = document.getElementById('appearance-select');"
                   " s.value = arguments[0]; s.dispatchEvent(new Event('change'));", theme)
            app.wait_js(f"document.body.getAttribute('data-theme') === {theme!r}", 5)
            app.js("document.activeElement.blur();")
            shoot(app, f"settings-{theme}")
    finally:
        app.stop()


def terms():
    """The terms as a new user first sees them."""
    os.remove(PREFERENCES)
    write_scenario([status("unauthenticated")])
    app = App().start()
    try:
        wait_until(lambda: x_visible("Terms & License"), 20, "the terms window")
        app.page("terms")
        for theme in ("light", "dark"):
            app.js("localStorage.setItem('vantle.theme', arguments[0]); location.reload();", theme)
            app.wait_js(f"document.readyState === 'complete' && document.body.getAttribute('data-theme') === {theme!r}"
                        " && document.activeElement && document.activeElement.id === 'terms-agree'", 10)
            app.js("document.activeElement.blur();")
            shoot(app, f"terms-{theme}")
    finally:
        app.stop()


if __name__ == "__main__":
    sys.exit(main())
