#!/usr/bin/env bash
# Runs a test command as an ordinary user, as people run the program: the
# desktop portal, for one, treats a program of root differently. As root it
# makes the user vantle-tester when missing, stages a copy of tests/ and of
# the built files that the environment names (the program $VANTLE or the
# package $VANTLE_DEB, the desktop modules beside them, and any other
# variable naming a file in the build folder) where that user may read them
# (the checkout may sit in a folder only root can enter), points every
# argument under the source folder at the copy, and drops to the user. As
# anyone else it runs the command as it is.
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
# The build folder: the one that holds the program or the package.
build_dir=
for name in VANTLE VANTLE_DEB; do
  if [[ -n ${!name:-} ]]; then
    build_dir=$(dirname "${!name}")
    break
  fi
done
if [[ -n $build_dir ]]; then
  for module in "$build_dir"/*.so; do
    [[ -f $module ]] && cp "$module" "$STAGE/"
  done
  # A file the environment names in the build folder is copied; one deeper
  # down (the bw CLI installed for the tests) brings its whole folder,
  # linked rather than copied where the file system allows.
  for name in $(compgen -e); do
    value=${!name}
    [[ $value == "$build_dir"/* && -e $value ]] || continue
    inner=${value#"$build_dir"/}
    top=${inner%%/*}
    if [[ ! -e $STAGE/$top ]]; then
      if [[ $inner == */* ]]; then
        cp -rlP "$build_dir/$top" "$STAGE/$top" 2>/dev/null ||
          { rm -rf "${STAGE:?}/$top" && cp -rP "$build_dir/$top" "$STAGE/$top"; }
      else
        cp "$value" "$STAGE/$top"
      fi
    fi
    export "$name=$STAGE/$inner"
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
