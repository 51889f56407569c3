#!/usr/bin/env bash
# The README's examples run as written: the headless script prints the readout the README
# shows, and `make run ARGS=...` hands a quoted path with a blank to the player whole.
# Usage: readme_test.sh PATH/TO/cdaudio SOURCE_DIR
set -u
bin="$1"
src="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }
readme="$src/README.md"

# The headless example: the one printf line of a sh block, and the readout row shown after it.
example=$(grep -m1 "^printf .*| build/cdaudio --display headless --script -$" "$readme")
shown=$(awk '/its readout row saying/ { found = 1; next } found && /^```$/ { n++; next } found && n == 1 { print; exit }' "$readme")
check "the README has the headless example" test -n "$example"
check "the README shows its readout" test -n "$shown"
out=$(cd "$work" && bash -c "${example//build\/cdaudio/$bin}")
check "the headless example exits 0" test $? -eq 0
check "the headless example prints the readout the README shows" grep -qxF -- "$shown" <<<"$out"

# make run ARGS='--disc "Album Image.cue"': the recipe's command, as make would run it.
quoted=$(grep -m1 -o "make run ARGS='--disc \"Album Image.cue\"'" "$readme")
check "the README shows a quoted path with a blank" test -n "$quoted"
source "$src/tests/cli/make_wav.sh"
make_wav "$work/a.wav" 44100 2 44100
printf 'FILE "a.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$work/Album Image.cue"
line=$(make -s -n -C "$src" run BUILD_DIR="$(dirname "$bin")" ARGS='--disc "Album Image.cue" --toc' | tail -1)
out=$(cd "$work" && bash -c "$line" 2>&1)
check "make run passes the quoted path whole ($line)" grep -qx "    1  audio  00:02:00  00:01:00" <<<"$out"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
