#!/usr/bin/env bash
# The overlay is transparent only while a compositing manager runs: without
# one its clear parts are painted opaque (no black corners), and it switches
# both ways when a compositor starts and stops.
source "$(dirname "$0")/lib.sh"

accept_terms
start_notification_stub
# The test page's body is fully transparent.
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
eval "$(xdotool getwindowgeometry --shell "$(overlay_window)")"
corner() { "$PYTHON" "$SOURCE_DIR/tests/desktop/pixel.py" $((X + 3)) $((Y + 3)); }
light() { read -r r g b <<<"$(corner)"; ((r + g + b > 450)); }
dark() { read -r r g b <<<"$(corner)"; ((r + g + b < 60)); }

# Xvfb's root is black: an opaque fallback is light, a see-through window dark.
wait_for 5 light || fail "without a compositor the corner is $(corner), not the opaque fallback"
start xcompmgr
compositor=$LAST_PID
wait_for 10 dark || fail "with a compositor the corner is $(corner), not see-through"
kill "$compositor"
wait "$compositor" 2>/dev/null || true
wait_for 10 light || fail "after the compositor stopped the corner is $(corner)"
app_running || fail "the app ended"
echo "desktop transparency: passed"
