#!/usr/bin/env bash
# With --automation, WebKitWebDriver attaches to the running app, sees its
# views and drives the real page bridge; the app survives the session's end.
source "$(dirname "$0")/lib.sh"
command -v WebKitWebDriver >/dev/null || fail "WebKitWebDriver is not installed"

inspector=$((20000 + RANDOM % 20000))
driver=$((inspector + 1))
accept_terms
start_notification_stub
WEBKIT_INSPECTOR_SERVER=127.0.0.1:$inspector start_app --automation --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
start WebKitWebDriver --port=$driver --target=127.0.0.1:$inspector
wait_for 10 eval 'ss -ltnH "sport = :$driver" | grep -q .' || fail "the driver did not start"
"$PYTHON" "$SOURCE_DIR/tests/desktop/webdriver_check.py" "$driver" || fail "the WebDriver session failed"
sleep 0.5
app_running || fail "the app ended with the WebDriver session"
echo "desktop automation: passed"
