#!/usr/bin/env bash
# Where the system refuses the user new user namespaces
# (no_user_namespaces.c), bubblewrap cannot make WebKit's sandbox. The
# program finds out before its first web process, runs the pages without
# the sandbox, says so once on stderr, and its pages work and can tell.
source "$(dirname "$0")/lib.sh"

accept_terms
start_notification_stub
start "$NO_USER_NAMESPACES" "$VANTLE" --test-pages "$SOURCE_DIR/tests/desktop/pages" \
  >"$SCRATCH/app.out" 2>"$SCRATCH/app.err"
APP_PID=$LAST_PID
wait_page_said done 45

for name in invoke emit version; do
  page_said "$name PASS" || fail "check $name: $(grep -o "VANTLE-CHECK $name [^\"]*" "$NOTES" || echo missing)"
done
page_said "sandbox PASS false" || fail "sandbox: $(grep -o 'VANTLE-CHECK sandbox [^\"]*' "$NOTES" || echo missing)"
said=$(grep -c "run without WebKit's sandbox" "$SCRATCH/app.err" || true)
[[ $said == 1 ]] || fail "the program said $said times that the sandbox is off"
app_running || fail "the app ended"
echo "desktop sandbox: passed"
