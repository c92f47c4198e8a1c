"""The terms page in the real engine: the gate at first start, agreeing
(after a failed save), the accepted state when reopened from the settings,
Escape and Close, the window manager's close before and after accepting,
and declining, which quits; and the page rules every page is sent with."""
import datetime
import os
import shutil
import sys
import time

from pagekit import *  # noqa: F401,F403  (the test vocabulary)

TERMS_TITLE = "Terms & License"


def start_app():
    if os.path.exists(PREFERENCES):
        os.remove(PREFERENCES)
    write_scenario([{"args": ["status"], "stdout": {"status": "unauthenticated"}}])
    return App().start()


def terms_state(app):
    return app.js("""
      const shown = (id) => !document.getElementById(id).classList.contains('is-hidden');
      const error = document.getElementById('terms-error');
      return {
        agree: shown('terms-agree') && !document.getElementById('terms-agree').disabled,
        close: shown('terms-close'),
        accepted: shown('terms-accepted') ? document.getElementById('terms-accepted').textContent : null,
        error: shown('terms-error') ? error.querySelector('.inline-notice__message').textContent : null,
        focused: document.activeElement ? document.activeElement.id : null,
      };""")


def accepted_terms():
    terms = (read_preferences() or {}).get("terms")
    return terms if terms and terms.get("version") == TERMS_VERSION else None


def open_terms_from_settings(app):
    app.page("settings").activate("terms-button")
    wait_until(lambda: x_visible(TERMS_TITLE), 10, "the terms window")
    app.page("terms")
    app.wait_js("!document.getElementById('terms-close').classList.contains('is-hidden')", 10,
                "the accepted state")


@check
def the_terms_window_comes_first(app):
    wait_until(lambda: x_visible(TERMS_TITLE), 20, "the terms window")
    app.page("terms")
    app.wait_js("document.activeElement && document.activeElement.id === 'terms-agree'", 10, "the agree button")
    expect(not x_visible("Vantle"), "the overlay is shown before the terms are accepted")
    state = terms_state(app)
    expect(state == {"agree": True, "close": False, "accepted": None, "error": None, "focused": "terms-agree"},
           f"not-accepted state: {state}")
    expect(app.text("terms-effective-date") == "December 17, 2026", f"date {app.text('terms-effective-date')!r}")
    sections = app.js("return document.querySelectorAll('.terms-panel h2').length")
    expect(sections == 16, f"{sections} numbered sections")


@check
def the_page_may_not_reach_out(app):
    """Every page comes with the Content-Security-Policy header: it may connect
    nowhere and show images only from itself and the icon service."""
    report = app.js("""
      return (async () => {
        const seen = [];
        document.addEventListener('securitypolicyviolation',
          (e) => seen.push({directive: e.effectiveDirective, policy: e.originalPolicy}));
        let fetched = 'reached';
        try { await fetch('https://example.invalid/collect'); } catch (error) { fetched = error.name; }
        let local = 'reached';
        try { await fetch('app://main/terms.html'); } catch (error) { local = error.name; }
        const image = new Image();
        image.src = 'https://example.invalid/pixel.png';
        const icon = new Image();
        icon.src = 'https://icons.bitwarden.net/example.com/icon.png';
        await new Promise((done) => setTimeout(done, 500));
        return {fetched, local, seen};
      })();""")
    expect(report["fetched"] == "TypeError" and report["local"] == "TypeError",
           f"a fetch was not refused: {report}")
    directives = sorted(v["directive"] for v in report["seen"])
    expect(directives == ["connect-src", "connect-src", "img-src"], f"violations: {report['seen']}")
    policies = {v["policy"] for v in report["seen"]}
    expect(len(policies) == 1 and "default-src 'self'" in policies.pop(), f"policy: {report['seen']}")


@check
def escape_before_accepting_keeps_the_window(app):
    app.keys(Keys.ESCAPE)
    time.sleep(0.8)
    expect(x_visible(TERMS_TITLE) and app.running(), "Escape dismissed the terms before they were accepted")


@check
def a_failed_save_shows_an_error_and_keeps_the_buttons(app):
    # A directory where the preferences file goes makes the save fail.
    os.makedirs(PREFERENCES)
    try:
        app.activate("terms-agree")
        app.wait_js("!document.getElementById('terms-error').classList.contains('is-hidden')", 10, "the error line")
        state = terms_state(app)
        expect(state["error"] and state["agree"] and not state["close"], f"state after a failed save: {state}")
        expect(x_visible(TERMS_TITLE) and not x_visible("Vantle"), "the windows changed after a failed save")
    finally:
        shutil.rmtree(PREFERENCES)


@check
def agreeing_records_the_version_and_brings_up_the_overlay(app):
    app.activate("terms-agree")
    wait_until(lambda: not x_visible(TERMS_TITLE), 10, "the terms window to hide")
    wait_until(lambda: x_visible("Vantle"), 10, "the overlay")
    terms = accepted_terms()
    expect(terms and terms["accepted_at"].isdigit(), f"stored terms: {read_preferences()}")
    app.page("index")
    app.wait_js("!document.getElementById('login-form').classList.contains('is-hidden')", 10,
                "the overlay's sign-in form after the status check")


@check
def reopened_terms_show_when_they_were_accepted(app):
    app.chord(Keys.META, ",")
    wait_until(lambda: x_visible("Settings"), 10, "the settings window")
    open_terms_from_settings(app)
    when = datetime.datetime.fromtimestamp(int(accepted_terms()["accepted_at"]))
    expected = f"Already accepted on {when:%b} {when.day}, {when.year}"
    state = terms_state(app)
    expect(state["accepted"] == expected and state["close"] and not state["agree"],
           f"accepted state: {state}, expected {expected!r}")
    expect(app.js("return document.getElementById('terms-agree').disabled"), "the agree button is enabled")


@check
def escape_and_close_hide_the_accepted_terms(app):
    app.keys(Keys.ESCAPE)
    wait_until(lambda: not x_visible(TERMS_TITLE), 5, "Escape to hide the terms")
    open_terms_from_settings(app)
    app.activate("terms-close")
    wait_until(lambda: not x_visible(TERMS_TITLE), 5, "Close to hide the terms")
    expect(app.running(), "the program ended")


@check
def the_window_managers_close_after_accepting_only_closes(app):
    open_terms_from_settings(app)
    window = x_window(TERMS_TITLE)
    wm_close(window)
    wait_until(lambda: app.handles.get("terms") not in app.driver.window_handles, 10,
               "the terms window to be destroyed")
    time.sleep(0.5)
    expect(app.running() and accepted_terms(), "closing accepted terms quit or cleared them")
    # The window is made anew when it is needed again.
    app.forget("terms")
    open_terms_from_settings(app)


@check
def disagreeing_clears_the_acceptance_and_quits(app):
    app.activate_to_quit("terms-disagree")
    code = app.wait_exit(15)
    expect(code == 0, f"the program exited with {code}")
    expect(accepted_terms() is None, f"the acceptance is still stored: {read_preferences()}")


@check
def an_older_accepted_version_asks_again(app):
    app.stop()
    write_preferences(terms_version="2025-01-01")
    app = App().start()
    wait_until(lambda: x_visible(TERMS_TITLE), 20, "the terms window")
    app.page("terms")
    app.wait_js("document.activeElement && document.activeElement.id === 'terms-agree'", 10, "the agree button")
    state = terms_state(app)
    expect(state["agree"] and not state["close"] and state["accepted"] is None, f"state: {state}")
    expect(not x_visible("Vantle"), "the overlay is shown")
    return app


@check
def closing_the_window_before_accepting_quits(app):
    wm_close(x_window(TERMS_TITLE))
    code = app.wait_exit(15)
    expect(code == 0, f"the program exited with {code}")
    terms = (read_preferences() or {}).get("terms")
    expect(terms is None, f"an acceptance is still stored: {terms}")


@check
def a_disagree_that_cannot_be_saved_is_explained_before_quitting(app):
    write_preferences(terms_version="2025-01-01")
    app = App().start()
    wait_until(lambda: x_visible(TERMS_TITLE), 20, "the terms window")
    app.page("terms")
    app.wait_js("document.activeElement && document.activeElement.id === 'terms-agree'", 10, "the agree button")
    # A directory where the preferences file goes makes the clearing fail.
    os.remove(PREFERENCES)
    os.makedirs(PREFERENCES)
    try:
        app.activate("terms-disagree")
        app.wait_js("!document.getElementById('terms-error').classList.contains('is-hidden')", 10, "the error line")
        state = terms_state(app)
        expect(state["error"].startswith("Your answer could not be saved ("), f"state: {state}")
        expect(app.text("terms-disagree") == "Quit", f"the button reads {app.text('terms-disagree')!r}")
        time.sleep(1)
        expect(app.running() and x_visible(TERMS_TITLE), "the program quit before the user saw why")
        # Clicked after this call returns: the program ends under the driver.
        app.js("setTimeout(() => document.getElementById('terms-disagree').click(), 50);")
        code = app.wait_exit(15)
        expect(code == 0, f"the program exited with {code}")
    finally:
        shutil.rmtree(PREFERENCES)
    return app


if __name__ == "__main__":
    sys.exit(run_checks("terms pages", start_app))
