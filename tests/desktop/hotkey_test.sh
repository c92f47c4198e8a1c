#!/usr/bin/env bash
# Alt+Shift+P toggles the overlay, also with NumLock and CapsLock on; keys
# typed after a hide from a keydown (Escape, Enter) all arrive after the next
# show; Enter's copy leaves the text and the secret hint on the clipboard.
source "$(dirname "$0")/lib.sh"

accept_terms
# The page unlocks before it copies (see bridge-check.js).
export FAKE_BW_SCENARIO=$SCRATCH/scenario.json
cat >"$FAKE_BW_SCENARIO" <<'SCENARIO'
{"rules": [{"args": ["--raw", "unlock", "--passwordenv", "BW_PASSWORD", "--nointeraction"],
            "stdout": "6R18vh7Ww2pVyDfBfReE4p9cWNdUwZ+Y109862O5Rlc="}]}
SCENARIO
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
wait_for 5 overlay_shown || fail "the overlay is not shown at start"

press_hotkey() { xdotool key alt+shift+p; }
toggle_expect() {
  press_hotkey
  wait_for 5 "$1" || fail "after the hotkey ($2) the overlay is not ${1#overlay_}"
}

toggle_expect overlay_hidden "plain"
toggle_expect overlay_shown "plain"

xdotool key Num_Lock Caps_Lock
toggle_expect overlay_hidden "NumLock and CapsLock on"
toggle_expect overlay_shown "NumLock and CapsLock on"
xdotool key Num_Lock Caps_Lock
# Neither P alone nor Alt+P is the hotkey.
xdotool key alt+p
sleep 0.5
overlay_shown || fail "Alt+P toggled the overlay"

typed_after_show() {
  local expected=$1 count
  count=$(grep -c "VANTLE-CHECK typed" "$NOTES" || true)
  xdotool type --delay 60 "$expected"
  xdotool key F3
  wait_for 10 test "$(grep -c "VANTLE-CHECK typed" "$NOTES")" -gt "$count" || fail "the page did not report its input"
  local said
  said=$(grep -o 'VANTLE-CHECK typed \\"[^\\]*\\"' "$NOTES" | tail -1)
  [[ $said == "VANTLE-CHECK typed \\\"$expected\\\"" ]] || fail "typed $expected after a show, the page has: $said"
}

# Escape hides from the page's keydown handler; nothing typed next is lost.
xdotool type --delay 60 abc
xdotool key Escape
wait_for 5 overlay_hidden || fail "Escape did not hide the overlay"
toggle_expect overlay_shown "after Escape"
typed_after_show xyz

# Enter copies the input to the clipboard and hides, again from keydown.
toggle_expect overlay_hidden "before the copy"
toggle_expect overlay_shown "before the copy"
xdotool type --delay 60 'S3cr3t-pw'
xdotool key Return
wait_for 5 overlay_hidden || fail "Enter did not hide the overlay"
[[ $(xclip -selection clipboard -o) == "S3cr3t-pw" ]] || fail "clipboard holds: $(xclip -selection clipboard -o)"
targets=$(xclip -selection clipboard -t TARGETS -o)
grep -qx "x-kde-passwordManagerHint" <<<"$targets" || fail "no secret hint among: $targets"
grep -qx "UTF8_STRING" <<<"$targets" || fail "no UTF8_STRING among: $targets"
[[ $(xclip -selection clipboard -t x-kde-passwordManagerHint -o) == "secret" ]] || fail "the hint is not \"secret\""
toggle_expect overlay_shown "after the copy"
typed_after_show qwe

app_running || fail "the app ended"
echo "desktop hotkey: passed"
