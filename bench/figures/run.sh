#!/usr/bin/env bash
# Measures build/vantle from outside (see measure.py for the method) and
# prints the figures as a Markdown table on standard output; progress goes to
# standard error.
#   bench/figures/run.sh [--runs N] [--samples N] [--idle-seconds S]
#                        [--renderer shm|dmabuf|both] [--json FILE]
# VANTLE overrides the program (default build/vantle). Runs under its own
# virtual X server and session bus, with openbox, the stub tray watcher and
# notification server, a private home and accepted terms.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ ${1:-} != --inside ]]; then
  export VANTLE=${VANTLE:-$(cd "$here/../.." && pwd)/build/vantle}
  if [[ ! -x $VANTLE ]]; then
    echo "figures: $VANTLE is missing; build it first (make build)" >&2
    exit 1
  fi
  # The X server, the bus and the stubs write to standard output too: the
  # table comes through a file of its own.
  table=$(mktemp "${TMPDIR:-/tmp}/vantle-figures.XXXXXX")
  trap 'rm -f "$table"' EXIT
  status=0
  bash "$here/../../tests/support/with-xvfb.sh" -screen 0 1280x800x24 -nolisten tcp -- \
    dbus-run-session -- bash "$0" --inside --table "$table" "$@" >&2 || status=$?
  cat "$table"
  exit "$status"
fi
shift

source "$here/../../tests/desktop/lib.sh"

start openbox --sm-disable
wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
  || fail "openbox did not start"
TRAY_ITEMS=$SCRATCH/tray-items
start "$PYTHON" "$SOURCE_DIR/tests/desktop/sni_watcher.py" "$TRAY_ITEMS"
wait_for 10 test -f "$TRAY_ITEMS.ready" || fail "the tray watcher stub did not start"
start_notification_stub
accept_terms

export SOURCE_DIR SCRATCH TRAY_ITEMS PYTHONDONTWRITEBYTECODE=1
# In the background, so that the cleanup of lib.sh also ends the program
# that measure.py started if this shell is interrupted.
start "$PYTHON" "$here/measure.py" "$@"
status=0
wait "$LAST_PID" || status=$?
exit "$status"
