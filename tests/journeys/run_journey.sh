#!/usr/bin/env bash
# Runs one journey script (tests/journeys/*_journeys.py) on a desktop of its
# own: the desktop tests' private home and XDG directories, fake browser and
# cleanup (tests/desktop/lib.sh), and a window manager. The script starts the
# program, the tray watcher and the notification server itself, since some
# journeys run without them.
# Usage (under tests/support/with-xvfb.sh and dbus-run-session): run_journey.sh SCRIPT.py
source "$(dirname "$0")/../desktop/lib.sh"

# The program's windows answer on the accessibility bus, as on a desktop
# with a screen reader; the journeys read the focus and find controls there.
unset NO_AT_BRIDGE
# Under Xvfb, without a GPU, the engine's DMA-BUF renderer takes 5 to 15
# seconds to draw a view's first frame; the shared-memory renderer draws at
# once. What the program does is the same with both.
export WEBKIT_DISABLE_DMABUF_RENDERER=1

start openbox --sm-disable
wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
  || fail "openbox did not start"
export SOURCE_DIR SCRATCH BROWSER_LOG=$browser_log NOTES=$SCRATCH/notifications.jsonl
export PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$SOURCE_DIR/tests/journeys:$SOURCE_DIR/tests/pages
"$PYTHON" "$SOURCE_DIR/tests/journeys/$1"
