#!/usr/bin/env bash
# Runs one journey script on a Wayland desktop of its own: the desktop
# tests' private home (tests/desktop/lib.sh), a headless sway or GNOME's
# mutter with XWayland (tests/desktop/wayland/lib.sh), with one monitor or
# more, on a private session bus with nothing to activate, and the
# accessibility bus, through which the journeys read the focus. The script
# starts the program, the portal and the stubs itself; $JOURNEY_DESKTOP
# tells it the compositor.
# Usage (under dbus-run-session --config-file=tests/desktop/wayland/session-bus.conf):
#   run_wayland_journey.sh sway|mutter SCRIPT.py [MONITORS]
source "$(dirname "$0")/../desktop/lib.sh"
source "$SOURCE_DIR/tests/desktop/wayland/lib.sh"

unset NO_AT_BRIDGE
export WEBKIT_DISABLE_DMABUF_RENDERER=1
case $1 in
  sway) start_sway "${3:-1}" ;;
  mutter) start_mutter "${3:-1}" ;;
  *) fail "no such desktop: $1" ;;
esac
start /usr/libexec/at-spi-bus-launcher
wait_for 10 eval 'gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress >/dev/null 2>&1' || fail "the accessibility bus did not start"
export JOURNEY_DESKTOP=$1 SOURCE_DIR SCRATCH BROWSER_LOG=$browser_log NOTES=$SCRATCH/notifications.jsonl
export WAYLAND_TESTS PORTAL_LOG=$SCRATCH/portal.jsonl PORTAL_OUT=$SCRATCH/portal.out
export PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$SOURCE_DIR/tests/journeys:$SOURCE_DIR/tests/pages
"$PYTHON" "$SOURCE_DIR/tests/journeys/$2"
