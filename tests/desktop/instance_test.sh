#!/usr/bin/env bash
# One program per session: --version, --help and a wrong option answer
# without starting anything; with a program running, a second start (no
# option, --toggle, --settings, --quit) acts on it over the bus and ends at
# once with 0, carrying the launcher's startup id and activation token; the
# tray keeps one icon throughout; such a start needs no display and loads
# none of the desktop's libraries. --quit with nothing running starts nothing;
# --settings with nothing running starts the program at its settings.
source "$(dirname "$0")/lib.sh"

VERSION=${VANTLE_VERSION:?the version CMake builds}
items=$SCRATCH/items
start "$PYTHON" "$SOURCE_DIR/tests/desktop/sni_watcher.py" "$items"
wait_for 10 test -f "$items.ready" || fail "the watcher stub did not start"
accept_terms
start_notification_stub

# A later start: its status, output and error, within a time limit.
second() {
  local status=0
  timeout 20 "$VANTLE" "$@" >"$SCRATCH/second.out" 2>"$SCRATCH/second.err" || status=$?
  echo "$status"
}
expect_second() {
  local expected=$1 status
  shift
  status=$(second "$@")
  [[ $status == "$expected" ]] ||
    fail "vantle $* ended with $status, not $expected; stderr: $(cat "$SCRATCH/second.err")"
}
program_on_bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner app.vantle | grep -q true; }
tray_icons() { [[ -f $items ]] && wc -l <"$items" || echo 0; }
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
settings_shown() { [[ -n $(window_named Settings) ]]; }
# The startup id the program's windows carry for the window manager.
startup_id() {
  local leader
  leader=$(xprop -id "$(overlay_window)" WM_CLIENT_LEADER | grep -o '0x[0-9a-f]*')
  xprop -id "$leader" _NET_STARTUP_ID | sed -n 's/.*= "\(.*\)"/\1/p'
}

# Answered without a program or a display.
expect_second 0 --version
[[ $(cat "$SCRATCH/second.out") == "Vantle $VERSION" ]] || fail "--version printed: $(cat "$SCRATCH/second.out")"
DISPLAY= expect_second 0 --help
for option in --toggle --show --settings --quit --version; do
  [[ $(grep -c -- "^  $option  " "$SCRATCH/second.out") == 1 ]] || fail "--help has no line for $option"
done
! grep -q -- "--automation\|--test-pages" "$SCRATCH/second.out" || fail "--help shows the test options"
expect_second 1 --frobnicate
grep -qx "Unknown option --frobnicate" "$SCRATCH/second.err" || fail "wrong option said: $(cat "$SCRATCH/second.err")"
[[ ! -s $SCRATCH/second.out ]] || fail "a wrong option printed to standard output"
expect_second 1 --toggle --quit
grep -q "only one of" "$SCRATCH/second.err" || fail "two requests said: $(cat "$SCRATCH/second.err")"
expect_second 0 --quit
! program_on_bus || fail "--quit with nothing running left a program"
DISPLAY= expect_second 0 --quit
[[ ! -s $SCRATCH/second.err ]] || fail "--quit with nothing running and no display said: $(cat "$SCRATCH/second.err")"
[[ $(tray_icons) == 0 ]] || fail "--quit with nothing running made a tray icon"

# The first start runs the program.
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
wait_for 5 overlay_shown || fail "the overlay is not shown at start"
wait_for 10 program_on_bus || fail "the program does not own its name on the bus"

xdotool key alt+shift+p
wait_for 5 overlay_hidden || fail "the hotkey did not hide the overlay"
DESKTOP_STARTUP_ID="launcher-1_TIME42" expect_second 0
wait_for 5 overlay_shown || fail "a plain second start did not show the overlay"
[[ $(startup_id) == "launcher-1_TIME42" ]] || fail "the launcher's startup id did not reach the overlay: $(startup_id)"
expect_second 0
overlay_shown || fail "a plain second start hid the shown overlay"

expect_second 0 --toggle
wait_for 5 overlay_hidden || fail "--toggle did not hide the overlay"
XDG_ACTIVATION_TOKEN="activation-7" expect_second 0 --toggle
wait_for 5 overlay_shown || fail "--toggle did not show the overlay"
[[ $(startup_id) == "activation-7" ]] || fail "the activation token did not reach the overlay: $(startup_id)"

# A later start is a call on the session bus: no display, and none of the
# desktop's libraries loaded (the loader lists each library it opens).
LD_DEBUG=libs DISPLAY= expect_second 0 --toggle
wait_for 5 overlay_hidden || fail "--toggle without a display did not hide the overlay"
! grep -q "libgtk-3\|libwebkit2gtk\|vantle-desktop" "$SCRATCH/second.err" ||
  fail "a later start loaded the desktop: $(grep -o "[^ /]*\(libgtk-3\|libwebkit2gtk\|vantle-desktop\)[^ ]*" "$SCRATCH/second.err" | sort -u)"
XDG_ACTIVATION_TOKEN="activation-8" DISPLAY= expect_second 0 --show
wait_for 5 overlay_shown || fail "--show without a display did not show the overlay"
[[ $(startup_id) == "activation-8" ]] || fail "the activation token of a start without a display did not reach the overlay: $(startup_id)"

expect_second 0 --settings
wait_for 10 settings_shown || fail "--settings did not open the settings window"
[[ $(grep -c "VANTLE-CHECK ready" "$NOTES") == 1 ]] || fail "a second start loaded the overlay page again"
[[ $(tray_icons) == 1 ]] || fail "the tray has $(tray_icons) icons"
app_running || fail "the first program ended"

expect_second 0 --quit
status=0
wait_for 10 eval '! app_running' || fail "--quit did not end the program"
wait "$APP_PID" || status=$?
[[ $status == 0 ]] || fail "the program ended with $status after --quit"

# --settings with nothing running starts the program at its settings; the
# overlay stays hidden until it is asked for.
: >"$items"
start "$VANTLE" --settings >"$SCRATCH/app.out" 2>"$SCRATCH/app.err"
APP_PID=$LAST_PID
wait_for 30 settings_shown || fail "--settings did not start the program at its settings"
overlay_hidden || fail "--settings showed the overlay as well"
expect_second 0 --toggle
wait_for 10 overlay_shown || fail "--toggle did not show the overlay of the program started for its settings"
wait_for 10 test "$(tray_icons)" == 1 || fail "the tray has $(tray_icons) icons"
expect_second 0 --quit
wait_for 10 eval '! app_running' || fail "--quit did not end the program started for its settings"
echo "desktop one instance: passed"
