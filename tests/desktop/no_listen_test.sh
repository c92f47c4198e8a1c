#!/usr/bin/env bash
# Even with WEBKIT_INSPECTOR_SERVER in its environment, the app opens no
# listening socket unless it runs with --automation (which does open one,
# showing that the check can see it).
source "$(dirname "$0")/lib.sh"

port=$((20000 + RANDOM % 20000))
listening() { ss -ltnH "sport = :$port" | grep -q .; }
any_socket_of() { ss -ltnpH | grep -q "pid=$1,"; }

accept_terms
start_notification_stub
WEBKIT_INSPECTOR_SERVER=127.0.0.1:$port WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$((port + 1)) \
  start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
! listening || fail "port $port is listening without --automation"
! any_socket_of "$APP_PID" || fail "the app listens: $(ss -ltnpH | grep "pid=$APP_PID,")"
for child in $(pgrep -P "$APP_PID"); do
  ! any_socket_of "$child" || fail "a child of the app listens: $(ss -ltnpH | grep "pid=$child,")"
done
kill "$APP_PID"
wait "$APP_PID" || true

WEBKIT_INSPECTOR_SERVER=127.0.0.1:$port start_app --automation
wait_for 20 listening || fail "with --automation the inspector port $port never opened"
echo "desktop no listening socket: passed"
