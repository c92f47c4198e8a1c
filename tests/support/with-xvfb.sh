#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, for the desktop, page and
# journey tests.
#   with-xvfb.sh [XVFB_ARG...] -- COMMAND [ARG...]
#
# The display is the first number without a lock file, taken by the server
# through its lock before it makes any socket; the server names it on
# -displayfd only once it accepts connections, so the command never starts
# before its display. (Left to pick a number itself, Xvfb makes the sockets
# first and takes the lock after: a server in another network namespace,
# where the socket it tries is free, then replaces the socket file of a
# display in use before its lock fails, and the sandboxed web processes of
# the test on that display can no longer reach it.) Access takes a cookie of
# this run, valid for any display number. If the server does not start or
# does not answer, the test fails with the server's own log rather than with
# a client that cannot open the display.
set -euo pipefail

xvfb_args=()
while [[ $# -gt 0 && $1 != -- ]]; do
  xvfb_args+=("$1")
  shift
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [XVFB_ARG...] -- COMMAND [ARG...]" >&2
  exit 2
fi
shift

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vantle-xvfb.XXXXXX")
server_log=$run_dir/xvfb.log
export XAUTHORITY=$run_dir/Xauthority
touch "$XAUTHORITY"
XVFB_PID=
stop_server() {
  if [[ -n $XVFB_PID ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$run_dir"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# One MIT-MAGIC-COOKIE-1 entry of the wildcard family with no display
# number, which Xlib matches for any display: the number is known only after
# the server has started.
cookie_name=$(printf 'MIT-MAGIC-COOKIE-1' | od -An -tx1 | tr -d ' \n')
printf 'ffff 0000  0000  0012 %s 0010 %s\n' "$cookie_name" "$(mcookie)" | xauth -q nmerge -

server_failed() {
  echo "with-xvfb: $*" >&2
  echo "--- Xvfb log" >&2
  cat "$server_log" >&2 || true
  exit 1
}

# The server writes its display number to the pipe when it is ready; the
# pipe ends early if it dies, as when another server took the lock first.
display_number=
for candidate in $(seq 0 99); do
  [[ -e /tmp/.X$candidate-lock || -e /tmp/.X11-unix/X$candidate ]] && continue
  exec {display_pipe}< <(exec Xvfb ":$candidate" -displayfd 3 -auth "$XAUTHORITY" "${xvfb_args[@]}" 3>&1 >"$server_log" 2>&1)
  XVFB_PID=$!
  read -r -t 60 -u "$display_pipe" display_number || true
  exec {display_pipe}<&-
  [[ $display_number =~ ^[0-9]+$ ]] && break
  grep -q "Server is already active for display" "$server_log" || server_failed "Xvfb did not start"
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
done
[[ $display_number =~ ^[0-9]+$ ]] || server_failed "no free display"
export DISPLAY=:$display_number
xdpyinfo >/dev/null 2>&1 || server_failed "Xvfb on $DISPLAY does not answer"

set +e
"$@"
status=$?
set -e
exit "$status"
