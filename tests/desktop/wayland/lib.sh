# A Wayland session for a desktop test, sourced after tests/desktop/lib.sh:
# a headless sway (or GNOME's mutter, below) with XWayland, in a runtime
# folder of its own, whose socket the clients reach through a link in their
# own runtime folder. The tests run as an ordinary user
# (tests/support/as-ordinary-user.sh), as people do; the compositors will
# not run as root, so when run as root they run as nobody, and XWayland lets
# root in. The test runs on a private session bus with nothing to activate
# (session-bus.conf), so it starts every service it needs itself.
WAYLAND_TESTS=$SOURCE_DIR/tests/desktop/wayland

# start_sway [OUTPUTS]: a second output stands right of the first
# (sway.conf), both 1280x800.
start_sway() {
  local outputs=${1:-1}
  local sway_run=$SCRATCH/sway
  local as_sway_user=()
  mkdir -m 700 "$sway_run"
  cp "$WAYLAND_TESTS/sway.conf" "$sway_run/config"
  if [[ $(id -u) == 0 ]]; then
    chmod 711 "$SCRATCH"
    chown -R nobody:nogroup "$sway_run"
    as_sway_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  start env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$sway_run" SWAYSOCK="$sway_run/sway.sock" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$outputs" WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as_sway_user[@]}" sway -c "$sway_run/config" >"$SCRATCH/sway.log" 2>&1
  export SWAYSOCK=$sway_run/sway.sock
  wait_for 15 test -s "$sway_run/x-display" || fail "sway and its XWayland did not start: $(tail -5 "$SCRATCH/sway.log")"
  local socket
  socket=$(cd "$sway_run" && ls wayland-? | head -1)
  ln -s "$sway_run/$socket" "$XDG_RUNTIME_DIR/$socket"
  export WAYLAND_DISPLAY=$socket DISPLAY=$(cat "$sway_run/x-display") XDG_SESSION_TYPE=wayland
  wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "XWayland does not let the tests in"
  wait_for 10 x_monitors_are "$outputs" || fail "XWayland shows $(xrandr --listmonitors | head -1), not $outputs"
}

# Whether the X clients see this many monitors.
x_monitors_are() { [[ $(xrandr --listmonitors 2>/dev/null | head -1) == "Monitors: $1" ]]; }

# GNOME's compositor, headless, with the XWayland it starts itself: mutter
# runs on a session bus of its own (it needs one, and root's bus admits no
# other user), as nobody when run as root; the clients reach its Wayland
# socket through a link and its X display with the authority file it
# writes. start_mutter [MONITORS]: each 1280x800, side by side.
start_mutter() {
  local monitors=${1:-1} count
  local mutter_run=$SCRATCH/mutter
  local virtual_monitors=()
  for ((count = 0; count < monitors; count++)); do virtual_monitors+=(--virtual-monitor 1280x800); done
  local as_mutter_user=()
  mkdir -m 700 "$mutter_run" "$mutter_run/home"
  if [[ $(id -u) == 0 ]]; then
    chmod 711 "$SCRATCH"
    chown -R nobody:nogroup "$mutter_run"
    as_mutter_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  start env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$mutter_run" HOME="$mutter_run/home" \
    "${as_mutter_user[@]}" dbus-run-session -- mutter --wayland --headless "${virtual_monitors[@]}" \
    --wayland-display=wayland-mutter >"$SCRATCH/mutter.log" 2>&1
  wait_for 20 eval 'ls "$mutter_run"/.mutter-Xwaylandauth.* >/dev/null 2>&1 && grep -q "Using public X11 display" "$SCRATCH/mutter.log"' ||
    fail "mutter and its XWayland did not start: $(tail -5 "$SCRATCH/mutter.log")"
  ln -s "$mutter_run/wayland-mutter" "$XDG_RUNTIME_DIR/wayland-mutter"
  export WAYLAND_DISPLAY=wayland-mutter XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
  export XAUTHORITY
  XAUTHORITY=$(ls "$mutter_run"/.mutter-Xwaylandauth.* | head -1)
  export DISPLAY
  DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$SCRATCH/mutter.log" | head -1)
  wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "mutter's XWayland at $DISPLAY does not let the tests in"
  wait_for 10 x_monitors_are "$monitors" || fail "XWayland shows $(xrandr --listmonitors | head -1), not $monitors"
}

# One line per window sway manages: "title|app id or X11 class|focused|x,y,w,h".
sway_windows() { "$PYTHON" "$WAYLAND_TESTS/sway_windows.py"; }
sway_window() { sway_windows | grep "^$1|" | head -1; }
sway_focused() { [[ $(sway_window "$1" | cut -d'|' -f3) == focused ]]; }
sway_shown() { [[ -n $(sway_window "$1") ]]; }
sway_gone() { [[ -z $(sway_window "$1") ]]; }

# The desktop portal of Debian with the test's GlobalShortcuts backend
# (shortcuts_backend.py); its calls land in $PORTAL_LOG, one JSON line each.
start_portal() {
  PORTAL_LOG=$SCRATCH/portal.jsonl
  start "$PYTHON" "$WAYLAND_TESTS/shortcuts_backend.py" "$PORTAL_LOG"
  wait_for 10 test -f "$PORTAL_LOG.ready" || fail "the shortcuts backend did not start"
  XDG_DESKTOP_PORTAL_DIR=$WAYLAND_TESTS XDG_CURRENT_DESKTOP=vantletest \
    start /usr/libexec/xdg-desktop-portal >"$SCRATCH/portal.out" 2>&1
  wait_for 10 gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop 2>/dev/null | grep -q GlobalShortcuts ||
    fail "the portal offers no GlobalShortcuts: $(tail -5 "$SCRATCH/portal.out")"
}

# The desktop sees the bound keys pressed; the portal hands the program
# this activation token with it.
press_portal_shortcut() {
  gdbus call --session --dest org.freedesktop.impl.portal.desktop.vantletest \
    --object-path /org/freedesktop/portal/desktop --method org.vantle.ShortcutsDesktop.Press "$1" >/dev/null
}
