#!/usr/bin/env bash
# `cmake --install` puts the program, its man page and its desktop entry in place; the
# man page renders, and it and --help name the same options.
set -u
build="$1"
src="$2"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }

cmake --install "$build" --prefix "$prefix" >/dev/null
check "program installed" test -x "$prefix/bin/cdaudio"
check "man page installed" test -f "$prefix/share/man/man1/cdaudio.1.gz"
check "desktop entry installed" test -f "$prefix/share/applications/io.github.cdaudio.cdaudio.desktop"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry valid" desktop-file-validate "$prefix/share/applications/io.github.cdaudio.cdaudio.desktop"
fi
man -l "$prefix/share/man/man1/cdaudio.1.gz" 2>/dev/null | col -b >"$prefix/man.txt"
check "man page renders" grep -q "keyboard-driven audio CD player" "$prefix/man.txt"
check "man page has the exit codes" grep -q "Illegal function call" "$prefix/man.txt"
"$prefix/bin/cdaudio" --help >"$prefix/help.txt"
help_options=$(grep -o -- '--[a-z-]*' "$prefix/help.txt" | sort -u)
man_options=$(grep -o -- '--[a-z-]*' "$prefix/man.txt" | sort -u)
check "--help and the man page name the same options" test "$help_options" = "$man_options"
[ "$help_options" = "$man_options" ] || diff <(echo "$help_options") <(echo "$man_options")
"$prefix/bin/cdaudio" --version | grep -q "cdaudio 1.0.0"
check "version" test $? -eq 0

# The desktop entry, launched as the desktop launches it (gio expands Exec by the rules
# of freedesktop.org desktop entries, each file by its address): with no file the player
# starts on its demo disc, with files each is a disc of the changer, with an audio CD's
# address its drive; it claims the types it plays, never folders.
entry="$prefix/share/applications/io.github.cdaudio.cdaudio.desktop"
check "the entry claims no folders" bash -c "! grep -q 'inode/directory' '$entry'"
check "the entry claims audio CDs" grep -q 'x-content/audio-cdda' "$entry"
for type in audio/flac audio/mpeg application/x-cue audio/x-mpegurl; do
  check "the entry claims $type" grep -q "$type;" "$entry"
done
mkdir -p "$prefix/fake" "$prefix/music"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >"%s/args"\n' "$prefix" >"$prefix/fake/cdaudio"
chmod +x "$prefix/fake/cdaudio"
source "$src/tests/cli/make_wav.sh"
make_wav "$prefix/music/one song.wav" 44100 2 44100
make_wav "$prefix/music/two.wav" 44100 2 88200
launch() {  # launch FILE...: the arguments the entry gives the program, one a line, in $prefix/args
  rm -f "$prefix/args"
  PATH="$prefix/fake:$PATH" gio launch "$entry" "$@" 2>"$prefix/gio.err"
  for _ in $(seq 50); do [ -e "$prefix/args" ] && break; sleep 0.1; done
}
launch
check "from the menu: no argument" test -e "$prefix/args" -a ! -s "$prefix/args"
out=$(printf 'key q\n' | "$prefix/bin/cdaudio" --display headless --script - 2>&1)
check "from the menu: the player starts on its demo disc" test "$(head -1 <<<"$out")" = "CD Tunevox For DOS 1.0"
launch "$prefix/music/one song.wav"
check "one file: one argument, blanks kept" test "$(cat "$prefix/args")" = "$prefix/music/one song.wav"
# (gio hands a local file over by its path; other launchers hand %U over as an address.)
check "a file's address is its file" bash -c "'$prefix/bin/cdaudio' --toc 'file://$prefix/music/one%20song.wav' \
  | grep -q '1  audio  00:02:00  00:01:00  one song'"
mapfile -t given <"$prefix/args"
check "one file: its disc" bash -c "'$prefix/bin/cdaudio' --toc \"\$@\" | grep -q '1  audio  00:02:00  00:01:00  one song'" _ "${given[@]}"
launch "$prefix/music/one song.wav" "$prefix/music/two.wav"
mapfile -t given <"$prefix/args"
check "two files: two arguments" test "${#given[@]}" -eq 2
check "two files: a changer of two discs" bash -c "'$prefix/bin/cdaudio' --toc \"\$@\" | tail -1 | grep -q '^Disc 2  .*two.wav$'" _ "${given[@]}"
# An audio CD the desktop found, by its address: the player opens that drive (there is
# none here: it says so, naming the device).
launch cdda://sr0/
check "a CD's address: one argument" test "$(cat "$prefix/args")" = "cdda://sr0/"
"$prefix/bin/cdaudio" --toc "$(cat "$prefix/args")" >/dev/null 2>"$prefix/cdda.err"; c=$?
check "a CD's address opens its drive" grep -q "^cdaudio: /dev/sr0: " "$prefix/cdda.err"
check "a CD's address without its drive exits 4" test $c -eq 4
"$prefix/bin/cdaudio" --toc 'cdda://../../etc/' >/dev/null 2>"$prefix/cdda.err"; c=$?
check "an address that is no drive's is refused" grep -q "not the address of a CD drive" "$prefix/cdda.err"

# The icon is the player's own box: drawn again from the screen saver's first frame, it
# is the icon the project ships.
"$src/scripts/make-icon.sh" "$prefix/bin/cdaudio" "$prefix/icons" 2>/dev/null
for size in 16 22 24 32 48 64 128 256; do
  shipped="$src/packaging/icons/${size}x${size}/apps/cdaudio.png"
  drawn="$prefix/icons/${size}x${size}/apps/cdaudio.png"
  differ=$(compare -metric AE "$shipped" "$drawn" null: 2>&1)
  check "the ${size}x${size} icon is the saver's box as drawn now (differing pixels: $differ)" test "$differ" = "0"
  check "the ${size}x${size} icon is installed" cmp -s "$shipped" "$prefix/share/icons/hicolor/${size}x${size}/apps/cdaudio.png"
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
