#!/usr/bin/env bash
# run_in_private_network.sh CMD [ARG...]
#
# Runs CMD in a network namespace of its own, whose only interface is the
# loopback, brought up: a test that starts the loopback server on 127.0.0.1
# and points the real `bw` at it can then not reach any other host, and no
# other process on the machine can reach its server. CMD replaces the
# wrapper inside the namespace (exec), so its exit status is the wrapper's.
#
# Needs root (unshare -n). Run by anyone else, CMD runs as it is, in the
# machine's network, and a line on stderr says so.
#
# X and D-Bus: a namespace has its own abstract Unix sockets and TCP ports,
# so an X server or a session bus started *outside* is out of reach of
# clients inside (unless they use a filesystem socket path). Start them
# inside, by wrapping the whole command:
#   run_in_private_network.sh with-xvfb.sh -- dbus-run-session -- bash my_test.sh
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "run_in_private_network.sh: not root, so no private network: running in the machine's network" >&2
  exec "$@"
fi

exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' run_in_private_network "$@"
