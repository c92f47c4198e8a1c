#!/usr/bin/env bash
# Test-only: renders one page of the preview server with headless Chromium.
#   shoot.sh OUT.png PATH-AND-QUERY [WIDTH HEIGHT]
# Needs the preview server (serve.py) on 127.0.0.1:${PREVIEW_PORT:-8765}.
set -euo pipefail
out=$1 target=$2 width=${3:-624} height=${4:-520}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
  --disable-component-update --no-first-run --hide-scrollbars --user-data-dir="$profile" \
  --window-size="$width,$height" --virtual-time-budget=4000 --screenshot="$out" \
  "http://127.0.0.1:${PREVIEW_PORT:-8765}/$target" >/dev/null 2>&1
