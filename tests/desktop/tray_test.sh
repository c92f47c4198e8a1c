#!/usr/bin/env bash
# The tray item registers with a StatusNotifierWatcher; its menu holds
# Toggle, Settings and Quit, and each entry acts when clicked over dbusmenu.
source "$(dirname "$0")/lib.sh"

items=$SCRATCH/items
start "$PYTHON" "$SOURCE_DIR/tests/desktop/sni_watcher.py" "$items"
wait_for 10 test -f "$items.ready" || fail "the watcher stub did not start"

accept_terms
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_for 20 test -s "$items" || fail "the tray item never registered"
item=$(head -1 "$items")
wait_page_said done 45
wait_for 5 overlay_shown || fail "the overlay is not shown at start"

click() { "$PYTHON" "$SOURCE_DIR/tests/desktop/sni_click.py" "$item" "$1"; }

labels=$(click Toggle) || fail "clicking Toggle failed"
[[ $labels == "Quit Settings Toggle" ]] || fail "menu entries: $labels"
wait_for 5 overlay_hidden || fail "Toggle did not hide the overlay"
click Toggle >/dev/null || fail "clicking Toggle failed"
wait_for 5 overlay_shown || fail "Toggle did not show the overlay"

click Settings >/dev/null || fail "clicking Settings failed"
wait_for 10 eval '[[ -n $(xdotool search --onlyvisible --name "^Settings$" 2>/dev/null) ]]' ||
  fail "Settings did not open the settings window"

click Quit >/dev/null || fail "clicking Quit failed"
status=0
wait_for 10 eval '! app_running' || fail "Quit did not end the app"
wait "$APP_PID" || status=$?
[[ $status == 0 ]] || fail "the app exited with $status after Quit"
echo "desktop tray: passed"
