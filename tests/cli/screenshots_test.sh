#!/usr/bin/env bash
# The README's pictures are the program's own: made again, they equal the committed ones.
set -u
bin="$1"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$src/scripts/screenshots.sh" "$bin" "$work"
failures=0
for name in panel saver; do
  diff=$(compare -metric AE "$work/$name.png" "$src/docs/$name.png" null: 2>&1)
  if [ "$diff" != "0" ]; then
    echo "FAIL: docs/$name.png differs from what the program draws ($diff pixels); run scripts/screenshots.sh"
    failures=$((failures + 1))
  fi
done
echo "$((2 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
