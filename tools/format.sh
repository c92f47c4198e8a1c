#!/usr/bin/env bash
# Formats every C++ file of the project with clang-format and the repository's
# .clang-format, or with --check lists the files that are not formatted and
# fails. The files are those git tracks (or, outside a checkout, those found)
# below src, tests, bench, tools and fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(src tests bench tools fuzz)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${folders[@]/%//*.h}" "${folders[@]/%//*.cpp}" | sort)
else
  mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
fi
[ "${#files[@]}" -gt 0 ] || { echo "format: no C++ files found" >&2; exit 1; }

if [ "${1:-}" = "--check" ]; then
  exec clang-format --dry-run --Werror "${files[@]}"
fi
exec clang-format -i "${files[@]}"
