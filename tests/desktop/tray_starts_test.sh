#!/usr/bin/env bash
# The tray item registers at every start: the program is started many times
# on one desktop (one session bus, one watcher), and each start must show
# its item. The first start has the tray library's own bus connection
# answered late (late_bus_shim.c), the ordering that lost the item now and
# then on a loaded machine.
source "$(dirname "$0")/lib.sh"

STARTS=${VANTLE_TRAY_STARTS:-25}
items=$SCRATCH/items
start "$PYTHON" "$SOURCE_DIR/tests/desktop/sni_watcher.py" "$items"
wait_for 10 test -f "$items.ready" || fail "the watcher stub did not start"
accept_terms
start_notification_stub

registered() { [[ $(wc -l <"$items" 2>/dev/null || echo 0) -ge $1 ]]; }

: >"$items"
for ((run = 1; run <= STARTS; run++)); do
  if ((run == 1)); then
    LD_PRELOAD=${VANTLE_LATE_BUS_SHIM:?the late bus shim} start_app
  else
    start_app
  fi
  wait_for 20 registered "$run" || fail "start $run of $STARTS: the tray item never registered"
  kill -TERM "$APP_PID"
  wait_for 10 eval '! app_running' || fail "start $run: the program did not quit"
  wait "$APP_PID" 2>/dev/null || true
done
echo "desktop tray starts: passed ($STARTS starts)"
