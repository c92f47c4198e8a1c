#!/usr/bin/env bash
# A close request on the overlay hides it and keeps its page; on the terms
# window the page is asked and may keep the window; when it does not, the
# window is destroyed and the app runs on.
source "$(dirname "$0")/lib.sh"

close_window() { "$PYTHON" "$SOURCE_DIR/tests/desktop/wm_close.py" "$1"; }

accept_terms
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
overlay=$(overlay_window)
[[ -n $overlay ]] || fail "the overlay is not shown at start"
close_window "$overlay"
wait_for 5 overlay_hidden || fail "a close request did not hide the overlay"
xdotool key alt+shift+p
wait_for 5 overlay_shown || fail "the hotkey did not show the overlay again"
[[ $(overlay_window) == "$overlay" ]] || fail "the overlay was created anew"
[[ $(grep -c "VANTLE-CHECK ready" "$NOTES") == 1 ]] || fail "the overlay page was loaded again"
kill "$APP_PID"
wait "$APP_PID" || true

# Terms not accepted: the terms window comes up instead of the overlay.
rm "$XDG_CONFIG_HOME/app.vantle/preferences.json"
: >"$NOTES"
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said terms-ready 45
terms_window() { xdotool search --onlyvisible --name '^Terms & License$' 2>/dev/null | head -1; }
terms=$(terms_window)
[[ -n $terms ]] || fail "no terms window"
close_window "$terms"
wait_page_said "close-requested 1" 10
sleep 0.5
[[ $(terms_window) == "$terms" ]] || fail "the terms window went although its page kept it"
close_window "$terms"
wait_page_said "close-requested 2" 10
wait_for 5 eval '[[ -z $(terms_window) ]]' || fail "the terms window stayed although its page let it go"
sleep 0.5
app_running || fail "the app ended with the terms window"
echo "desktop close requests: passed"
