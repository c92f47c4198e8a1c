#!/usr/bin/env bash
# Another client already holds Alt+Shift+P: the application keeps running
# and falls back to Ctrl+Shift+P.
source "$(dirname "$0")/lib.sh"

start "$PYTHON" "$SOURCE_DIR/tests/desktop/x11_key_holder.py" "$SCRATCH/holder.ready"
wait_for 10 test -f "$SCRATCH/holder.ready" || fail "the key holder did not start"

accept_terms
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
wait_for 5 overlay_shown || fail "the overlay is not shown at start"

xdotool key alt+shift+p
sleep 1
overlay_shown || fail "Alt+Shift+P reached the app although another client holds it"
app_running || fail "the refused grab ended the app"

xdotool key ctrl+shift+p
wait_for 5 overlay_hidden || fail "the fallback Ctrl+Shift+P did not hide the overlay"
xdotool key ctrl+shift+p
wait_for 5 overlay_shown || fail "the fallback Ctrl+Shift+P did not show the overlay"
echo "desktop hotkey held elsewhere: passed"
