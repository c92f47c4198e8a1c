#!/usr/bin/env bash
# Runs a test command as an ordinary user, as people run the program: the
# desktop portal, for one, treats a program of root differently. As root it
# makes the user vantle-tester when missing, stages a copy of tests/ and of
# the program ($VANTLE) where that user may read them (the checkout may sit
# in a folder only root can enter), points every argument under the source
# folder at the copy, and drops to the user. As anyone else it runs the
# command as it is.
#   as-ordinary-user.sh COMMAND [ARG...]
set -euo pipefail
if [[ $(id -u) != 0 ]]; then exec "$@"; fi

TEST_USER=vantle-tester
SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if ! id -u "$TEST_USER" >/dev/null 2>&1; then
  # Two tests may race to make it; the loser finds it made.
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    "$TEST_USER" 2>/dev/null || id -u "$TEST_USER" >/dev/null ||
    { echo "as-ordinary-user: cannot make the user $TEST_USER" >&2; exit 1; }
fi

STAGE=$(mktemp -d "${TMPDIR:-/tmp}/vantle-ordinary.XXXXXX")
trap 'rm -rf "$STAGE"' EXIT
cp -r "$SOURCE_DIR/tests" "$STAGE/tests"
if [[ -n ${VANTLE:-} ]]; then
  cp "$VANTLE" "$STAGE/vantle"
  export VANTLE=$STAGE/vantle
fi
chmod -R a+rX "$STAGE"
args=()
for arg in "$@"; do args+=("${arg//$SOURCE_DIR/$STAGE}"); done
cd "$STAGE"
# Not exec: the stage is removed when the command ends.
setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --init-groups -- "${args[@]}"
