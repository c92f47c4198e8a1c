#!/usr/bin/env bash
# The Debian package, unpacked with dpkg -x into a throw-away root: its
# control fields and dependencies, its launcher entry and icon; then the
# unpacked program runs under Xvfb. With its own pages it reaches ready (the
# tray item registers, the overlay shows, its page asks `bw status`); with
# the bridge check pages, launch at login writes an entry that starts the
# unpacked program, not the build.
VANTLE=${VANTLE:-set once the package is unpacked}
source "$(dirname "$0")/../desktop/lib.sh"

deb=${VANTLE_DEB:?the path of the .deb}
[[ -f $deb ]] || fail "no package at $deb"
field() { dpkg-deb --field "$deb" "$1"; }

[[ $(field Package) == vantle ]] || fail "Package: $(field Package)"
[[ $(field Version) == "${VANTLE_VERSION:?}" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description | wc -l) -gt 3 ]] || fail "Description: $(field Description)"

# What the program needs at run time, linked (found by dpkg-shlibdeps) or
# opened at run time (named by hand), and nothing this machine lacks.
depends=$(field Depends)
named=$(sed -E 's/\([^)]*\)//g; s/[,|]/\n/g; s/ //g' <<<"$depends")
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 libglib2.0-0 libayatana-appindicator3-1 libx11-6 \
  libssl3 libstdc++6 libc6; do
  grep -qxF "$needed" <<<"$named" || fail "Depends lacks $needed: $depends"
done
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  package=$(sed -E 's/^ *([^ |(]+).*/\1/' <<<"$clause")
  [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == "install ok installed" ]] ||
    fail "dependency $package is not an installed Debian package here"
done

root=$SCRATCH/root
dpkg-deb --extract "$deb" "$root"
VANTLE=$root/usr/bin/vantle
[[ -x $VANTLE ]] || fail "the package has no usr/bin/vantle"
! readelf -S "$VANTLE" | grep -q '\.debug_info' || fail "the packaged program is not stripped"

# The launcher entry starts /usr/bin/vantle, which is the unpacked program.
entry=$root/usr/share/applications/app.vantle.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate refused the packaged entry"
exec_line=$(grep -m1 '^Exec=' "$entry")
[[ $exec_line == "Exec=/usr/bin/vantle" ]] || fail "packaged entry: $exec_line"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 22 24 32 48 64 128 256 512; do
  [[ -f $root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png ]] || fail "no ${size}px icon $icon"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/app.vantle.metainfo.xml" >/dev/null ||
  fail "the packaged metainfo does not validate"

# Ready with the embedded pages: tray item, overlay, and the overlay page's
# status request reaching the fake bw through the bridge.
items=$SCRATCH/items
start "$PYTHON" "$SOURCE_DIR/tests/desktop/sni_watcher.py" "$items"
wait_for 10 test -f "$items.ready" || fail "the watcher stub did not start"
cat >"$SCRATCH/scenario.json" <<'JSON'
{"rules": [
  {"args": ["status"], "stdout": {"serverUrl": null, "lastSync": null, "status": "unauthenticated"}},
  {"args": ["--version"], "stdout": "2026.6.0\n"}
]}
JSON
export FAKE_BW_SCENARIO=$SCRATCH/scenario.json FAKE_BW_LOG=$SCRATCH/bw.log
accept_terms
start_app
wait_for 30 test -s "$items" || fail "the packaged program's tray item never registered"
wait_for 10 overlay_shown || fail "the packaged program shows no overlay"
wait_for 30 grep -qs '"argv": \["status"\]' "$FAKE_BW_LOG" || fail "the overlay page never asked bw status"
app_running || fail "the packaged program ended"
kill "$APP_PID"
wait "$APP_PID" || true

# Launch at login from the packaged program names the packaged program.
start_notification_stub
start_app --test-pages "$SOURCE_DIR/tests/desktop/pages"
wait_page_said done 45
page_said "autostart PASS" || fail "autostart check: $(grep -o 'VANTLE-CHECK autostart [^"]*' "$NOTES")"
autostart=$XDG_CONFIG_HOME/autostart/app.vantle.desktop
grep -qx "Exec=$(readlink -f "$VANTLE")" "$autostart" || fail "autostart $(grep Exec "$autostart")"
grep -qx "Icon=$icon" "$autostart" || fail "autostart $(grep Icon "$autostart"), the package installs $icon"
echo "desktop deb: passed"
