#!/usr/bin/env bash
# Runs a test command as an ordinary user, as people run the program: the
# desktop portal, for one, treats a program of root differently. As root it
# makes the user vantle-tester when missing, stages a copy of tests/ and of
# the built programs that the environment names (the program $VANTLE, the
# desktop modules beside it, and any other variable naming a file there)
# where that user may read them (the
# checkout may sit in a folder only root can enter), points every argument
# under the source folder at the copy, and drops to the user. As anyone else
# it runs the command as it is.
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
  build_dir=$(dirname "$VANTLE")
  for module in "$build_dir"/*.so; do
    [[ -f $module ]] && cp "$module" "$STAGE/"
  done
  for name in $(compgen -e); do
    value=${!name}
    if [[ $value == "$build_dir"/* && -f $value ]]; then
      cp "$value" "$STAGE/${value##*/}"
      export "$name=$STAGE/${value##*/}"
    fi
  done
fi
chmod -R a+rX "$STAGE"
# A home of the user's own until the test sets up its private one.
mkdir "$STAGE/home"
chown "$TEST_USER:$TEST_USER" "$STAGE/home"
export HOME=$STAGE/home
unset XDG_RUNTIME_DIR
args=()
for arg in "$@"; do args+=("${arg//$SOURCE_DIR/$STAGE}"); done
cd "$STAGE"
# Not exec: the stage is removed when the command ends.
setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --init-groups -- "${args[@]}"
