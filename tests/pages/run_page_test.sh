#!/usr/bin/env bash
# Runs one page test script (tests/pages/*_pages.py) inside the desktop
# tests' set-up: a private home and XDG directories, a fake browser, the
# notification stub, and cleanup of every process started here. The Python
# script starts build/vantle --automation and WebKitWebDriver itself.
# Usage (under tests/support/with-xvfb.sh and dbus-run-session): run_page_test.sh SCRIPT.py
source "$(dirname "$0")/../desktop/lib.sh"

# A window manager, as on a desktop: without one, X input focus leaves a
# window that GTK has just presented, and the overlay hides on focus loss.
start openbox --sm-disable
wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
  || fail "openbox did not start"
start_notification_stub
# Mail addresses go to the fake browser's log as well: a check sees what a
# mail client would be given.
cat >"$XDG_DATA_HOME/applications/fakemail.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Fake Mail
Exec=$SCRATCH/fakebrowser %u
MimeType=x-scheme-handler/mailto;
NoDisplay=true
ENTRY
echo "x-scheme-handler/mailto=fakemail.desktop" >>"$XDG_CONFIG_HOME/mimeapps.list"
export SOURCE_DIR SCRATCH NOTES BROWSER_LOG=$browser_log
export PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$SOURCE_DIR/tests/pages
"$PYTHON" "$SOURCE_DIR/tests/pages/$1"
