#!/usr/bin/env bash
# A page invokes commands, receives native and page events, resizes its own
# window and is refused operations outside the permission set; the URL
# opener reaches a fake browser and refuses other schemes; launch at login
# writes an entry that desktop-file-validate accepts.
source "$(dirname "$0")/lib.sh"

accept_terms
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45

for name in invoke invoke-error emit resize native-events refused version sandbox bad-message open-url autostart; do
  page_said "$name PASS" || fail "check $name: $(grep -o "VANTLE-CHECK $name [^\"]*" "$NOTES" || echo missing)"
done
grep -qF "VANTLE-CHECK version PASS \\\"$VANTLE_VERSION\\\"" "$NOTES" ||
  fail "version: $(grep -o 'VANTLE-CHECK version [^}]*' "$NOTES")"
page_said "sandbox PASS true" || fail "the pages run without the sandbox: $(cat "$SCRATCH/app.err")"
! grep -q "VANTLE-CHECK [a-z-]* FAIL" "$NOTES" || fail "$(grep -o 'VANTLE-CHECK [a-z-]* FAIL[^}]*' "$NOTES")"

# The page's resize reached the X window (logical pixels, scale 1 here).
eval "$(xdotool getwindowgeometry --shell "$(overlay_window)")"
[[ $WIDTH == 400 && $HEIGHT == 180 ]] || fail "overlay is ${WIDTH}x${HEIGHT}, not 400x180"

# The browser got exactly the one allowed address, byte for byte.
wait_for 10 test -s "$browser_log" || fail "the fake browser was not started"
[[ $(cat "$browser_log") == "https://example.test/a?b=1&c=%20d" ]] || fail "browser got: $(cat "$browser_log")"

# Launch at login: the entry runs this very program and is a valid entry.
entry=$XDG_CONFIG_HOME/autostart/app.vantle.desktop
[[ -f $entry ]] || fail "no autostart entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx "Exec=$(readlink -f "$VANTLE")" "$entry" || fail "Exec is not the program: $(grep Exec "$entry")"

# Without a markup-capable server the body arrives as written, trimmed.
grep -q '"body": "<b>Tom & Jerry</b>"' "$NOTES" || fail "notification body: $(grep Tom "$NOTES")"
grep -q '"app": "Vantle", "summary": "Vantle"' "$NOTES" || fail "notification app or title"
app_running || fail "the app ended"
echo "desktop bridge: passed"
