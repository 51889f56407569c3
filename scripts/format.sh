#!/usr/bin/env bash
# Lays out every C++ source file, and the page's scripts and their tests, by .clang-format.
# With --check, changes nothing and fails when a file is not laid out that way (CTest runs
# this).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find cdlib screen player platform host tests bench tools \
  \( -name '*.cpp' -o -name '*.h' \) -not -path '*/corpus/*' | sort)
mapfile -t -O "${#files[@]}" files < <(find host/web/page tests/web scripts \( -name '*.js' -o -name '*.mjs' \) \
  -not -path '*/node_modules/*' | sort)
if [ "${1:-}" = "--check" ]; then
  exec clang-format --dry-run --Werror "${files[@]}"
fi
clang-format -i "${files[@]}"
