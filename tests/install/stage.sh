#!/usr/bin/env bash
# Installs the build into a throw-away folder twice: as a package does
# (DESTDIR, prefix /usr) and under a prefix with a blank and quotes, whose
# launcher entry must still name the program.
# Usage: stage.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
DESTDIR=$out/root cmake --install "$build" --prefix /usr >"$out/install.log"
cmake --install "$build" --prefix "$out/odd prefix/it's \"here\"" >>"$out/install.log"
