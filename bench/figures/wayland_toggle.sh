#!/usr/bin/env bash
# `vantle --toggle` → overlay focused on headless sway or mutter (GNOME's
# compositor), each with XWayland, on a private session bus with nothing to
# activate; prints wayland_toggle.py's table row on standard output.
#   bench/figures/wayland_toggle.sh sway|mutter SAMPLES
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} != --inside ]]; then
  export VANTLE=${VANTLE:-$(cd "$here/../.." && pwd)/build/vantle}
  result=$(mktemp "${TMPDIR:-/tmp}/vantle-wayland-figure.XXXXXX")
  trap 'rm -f "$result"' EXIT
  status=0
  dbus-run-session --config-file="$here/../../tests/desktop/wayland/session-bus.conf" -- \
    bash "$0" --inside "$result" "$@" >&2 || status=$?
  cat "$result"
  exit "$status"
fi
result=$2
desktop=$3
samples=$4
source "$here/../../tests/desktop/lib.sh"
source "$SOURCE_DIR/tests/desktop/wayland/lib.sh"
export WEBKIT_DISABLE_DMABUF_RENDERER=1
case $desktop in
  sway) start_sway ;;
  mutter) start_mutter ;;
  *) fail "no such desktop: $desktop" ;;
esac
accept_terms
export SOURCE_DIR SCRATCH TRAY_ITEMS=$SCRATCH/tray-items PYTHONDONTWRITEBYTECODE=1
start "$PYTHON" "$here/wayland_toggle.py" "$desktop" "$samples" >"$result"
status=0
wait "$LAST_PID" || status=$?
exit "$status"
