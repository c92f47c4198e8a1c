# Shared by the desktop tests. Each test runs on an X server and session bus
# of its own (tests/support/with-xvfb.sh, dbus-run-session), sources this
# file, and gets a private home (XDG directories), a fake `bw`, and cleanup
# of every process it started.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VANTLE=${VANTLE:?the path of build/vantle}
PYTHON=/usr/bin/python3
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vantle-desktop.XXXXXX")
STARTED=()

cleanup() {
  local pid try
  # Children first (the engine's web and network processes), by parent id.
  for pid in "${STARTED[@]}"; do pkill -TERM -P "$pid" 2>/dev/null || true; done
  for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${STARTED[@]}"; do wait "$pid" 2>/dev/null || true; done
  for try in 1 2 3 4 5; do
    rm -rf "$SCRATCH" 2>/dev/null && break
    sleep 0.5
  done
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME=$SCRATCH/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$SCRATCH/run XDG_CONFIG_DIRS=$SCRATCH/no-system-config
export VANTLE_BW_PATH=$SOURCE_DIR/tests/fixtures/fake-bw
export NO_AT_BRIDGE=1
unset WEBKIT_INSPECTOR_SERVER WEBKIT_INSPECTOR_HTTP_SERVER
mkdir -p "$XDG_CONFIG_HOME/app.vantle" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/app.vantle"

# A fake browser is the default handler of web addresses (and of file:,
# to show that the application never hands those over): no test may start
# a real browser.
browser_log=$SCRATCH/browser.log
mkdir -p "$XDG_DATA_HOME/applications"
cat >"$SCRATCH/fakebrowser" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$browser_log"
env >"$browser_log.env"
cat /proc/self/limits >"$browser_log.limits"
SCRIPT
chmod +x "$SCRATCH/fakebrowser"
cat >"$XDG_DATA_HOME/applications/fakebrowser.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Fake Browser
Exec=$SCRATCH/fakebrowser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/file;
NoDisplay=true
ENTRY
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/https=fakebrowser.desktop
x-scheme-handler/http=fakebrowser.desktop
x-scheme-handler/file=fakebrowser.desktop
LIST

fail() {
  echo "FAIL: $*" >&2
  [[ -f $SCRATCH/app.err ]] && { echo "--- app stderr" >&2; tail -20 "$SCRATCH/app.err" >&2; }
  exit 1
}

# Starts a command in the background and remembers it for cleanup.
start() {
  "$@" &
  STARTED+=($!)
  LAST_PID=$!
}

# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

accept_terms() {
  printf '%s\n' '{"terms":{"version":"2026-12-17","accepted_at":"1"},"session_ttl_min":null,"hotkey":null}' \
    >"$XDG_CONFIG_HOME/app.vantle/preferences.json"
}

# Notifications land in $NOTES, one JSON line each.
start_notification_stub() {
  NOTES=$SCRATCH/notifications.jsonl
  start "$PYTHON" "$SOURCE_DIR/tests/desktop/notification_stub.py" "$NOTES"
  wait_for 10 test -f "$NOTES.ready" || fail "the notification stub did not start"
}

start_app() {
  start "$VANTLE" "$@" >"$SCRATCH/app.out" 2>"$SCRATCH/app.err"
  APP_PID=$LAST_PID
}

app_running() { kill -0 "$APP_PID" 2>/dev/null; }

# The bridge test page reports through notifications (see pages/bridge-check.js).
page_said() { grep -q -- "VANTLE-CHECK $1" "$NOTES" 2>/dev/null; }

wait_page_said() {
  wait_for "${2:-30}" page_said "$1" || fail "the page never said \"$1\""
}

# The X window id of the overlay, or nothing while it is not mapped.
overlay_window() { xdotool search --onlyvisible --name '^Vantle$' 2>/dev/null | head -1; }
overlay_shown() { [[ -n $(overlay_window) ]]; }
overlay_hidden() { [[ -z $(overlay_window) ]]; }
