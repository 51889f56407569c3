#!/usr/bin/env bash
# The command line as a user drives it: exit codes, messages, scripts, screenshots.
# Usage: cli_test.sh PATH/TO/cdaudio
set -u
bin="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check NAME CONDITION...
  local name="$1"; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

run() {  # run SCRIPT ARGS... : sets out, err, code
  out=$(printf '%b' "$1" | timeout 20 "$bin" --display headless --script - "${@:2}" 2>"$work/err")
  code=$?
  err=$(cat "$work/err")
}

# Help, version and bad options.
"$bin" --help >"$work/help" 2>&1; check "help exits 0" test $? -eq 0
check "help names the keys" grep -q "P play" "$work/help"
"$bin" --version >/dev/null 2>&1; check "version exits 0" test $? -eq 0
"$bin" --bogus >/dev/null 2>"$work/e"; c=$?
check "unknown option exits 2" test $c -eq 2
check "unknown option is named" grep -q -- "--bogus" "$work/e"
"$bin" --display nowhere >/dev/null 2>"$work/e"; check "bad display exits 2" test $? -eq 2
"$bin" --display headless --clock >/dev/null 2>"$work/e"; check "missing value exits 2" test $? -eq 2
check "missing value is named" grep -q -- "--clock" "$work/e"

# Every option error in the player's own words, naming the option, the usage after it.
while IFS='|' read -r args words; do
  # shellcheck disable=SC2086
  "$bin" $args >/dev/null 2>"$work/e"; c=$?
  check "$args exits 2" test $c -eq 2
  check "$args: $words" test "$(head -1 "$work/e")" = "cdaudio: $words"
  check "$args: the usage follows" grep -q "^Usage: cdaudio \[--disc WHAT" "$work/e"
done <<'CASES'
--toc=no|option --toc takes no value
--verbose=1|option --verbose takes no value
--audio none --audio none --toc|option --audio is given twice
--toc --display=headless --display headless|option --display is given twice
--audio|option --audio needs a value
--audio --display headless|option --audio needs a value
--bogus|unknown option --bogus
-x|unknown option -x
--replaygain loud --toc|option --replaygain: unknown value 'loud' (album, track, off)
--replaygain-preamp 25 --toc|option --replaygain-preamp: '25' is not a number of dB from -20 to 20
--replaygain-preamp=6dBs --toc|option --replaygain-preamp: '6dBs' is not a number of dB from -20 to 20
CASES
# A preamp may be negative, given as the next argument or after =.
for args in "--replaygain-preamp -6" "--replaygain-preamp=-6" "--replaygain-preamp +3.5"; do
  # shellcheck disable=SC2086
  "$bin" $args --toc >/dev/null 2>"$work/e"
  check "$args is taken" test $? -eq 0
done

# A forged NRG image (its CD-Text chunk not whole packs, on which libcdio's own parser
# frees memory twice) is refused, named, through --disc and through --drive alike.
{ printf 'CDTX\000\000\000\004abcdEND!\000\000\000\000'; head -c 23520 /dev/zero
  printf 'NER5\000\000\000\000\000\000\000\000'; } >"$work/forged.nrg"
for how in --disc --drive; do
  "$bin" --toc --verbose "$how" "$work/forged.nrg" >/dev/null 2>"$work/e"; c=$?
  check "a forged NRG through $how exits 4" test $c -eq 4
  check "a forged NRG through $how is named" grep -q "forged.nrg: is a damaged NRG image: its CDTX chunk is not whole" "$work/e"
done

# The GNU conventions: --opt=value, -- before arguments that begin with a dash.
"$bin" --display=nowhere >/dev/null 2>"$work/e"; check "--opt=value is read" test $? -eq 2
check "--opt=value's value is named" grep -q "unknown value 'nowhere'" "$work/e"
run "key q\n" --clock=manual
check "--clock=manual runs" test $code -eq 0
"$bin" --toc -- --no-such-disc >/dev/null 2>"$work/e"; c=$?
check "after --, a dash is a disc's name" test $c -eq 4
check "after --, the name is the disc's" grep -q "^cdaudio: --no-such-disc: No such file" "$work/e"
# A recording's name ends in .wav or has a folder: a mistyped word is not a file name.
(cd "$work" && "$bin" --audio nnoe --display headless --script /dev/null >/dev/null 2>"$work/e"); c=$?
check "--audio with a stray word exits 2" test $c -eq 2
check "--audio's word is named" grep -q "'nnoe'" "$work/e"
check "--audio's stray word made no file" test ! -e "$work/nnoe"
# A write error on standard output is an error, not a success.
"$bin" --toc >/dev/full 2>"$work/e"; c=$?
check "--toc to a full disk exits 1" test $c -eq 1
check "--toc to a full disk says why" grep -q "standard output: No space left on device" "$work/e"
"$bin" --help >/dev/full 2>/dev/null; check "--help to a full disk exits 1" test $? -eq 1
# With no display, the window is refused rather than run where no key can reach it.
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$bin" --display window </dev/null >/dev/null 2>"$work/e"; c=$?
check "--display window with no display exits 1" test $c -eq 1
check "--display window with no display names the others" grep -q -- "--display terminal or --display headless" "$work/e"

# No display and no terminal: a clear error naming headless mode.
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" </dev/null >/dev/null 2>"$work/e"; c=$?
check "no display exits 1" test $c -eq 1
check "no display names --display headless" grep -q -- "--display headless" "$work/e"

# No drive: the start-up fails as on a PC without one.
run "key p\n" --no-drive
check "no drive exits 0" test $code -eq 0
check "no drive prints the message" test "$(printf '%s\n' "$out" | head -1)" = "Initialization error."

# Q: the banner on the first row.
run "key s\nkey q\n"
check "quit exits 0" test $code -eq 0
check "quit shows the banner" test "$(printf '%s\n' "$out" | head -1)" = "CD Tunevox For DOS 1.0"

# The end of the script ends the run quietly.
run "key s\n"
check "end of script exits 0" test $code -eq 0
check "end of script prints nothing" test -z "$out"

# A bad script line is named with its number, before the screen changes.
run "key s\nfrobnicate\n"
check "bad script exits 2" test $code -eq 2
check "bad script names the line" grep -q "line 2" <<<"$err"
run "key nosuchkey\n"
check "bad key exits 2" test $code -eq 2
printf 'key q\n' >"$work/s.txt"
timeout 20 "$bin" --display headless --script "$work/missing.txt" >/dev/null 2>"$work/e"
check "missing script exits 2" test $? -eq 2

# ESC runs COMSPEC and restarts; a COMSPEC that cannot start stops the program.
printf '#!/bin/sh\nexit 0\n' >"$work/comspec"; chmod +x "$work/comspec"
out=$(printf 'key esc\npoll\ntext -\nkey q\n' | COMSPEC="$work/comspec" timeout 20 "$bin" --display headless --script - 2>/dev/null)
code=$?
check "shell and back exits 0" test $code -eq 0
check "shell and back redraws the panel" grep -q "P : Play" <<<"$out"
out=$(printf 'key esc\n' | COMSPEC="$work/nonexistent" timeout 20 "$bin" --display headless --script - 2>"$work/e")
code=$?
check "refused shell exits 3" test $code -eq 3
check "refused shell says so on stderr" grep -q "Illegal function call" "$work/e"
check "refused shell says so on screen" grep -q "^Illegal function call" <<<"$out"

# Screenshots at the mode's own resolution.
run "shot $work/panel.png\nkey space\npoll\nshot $work/saver.png\nkey x\nkey q\n"
check "shots exit 0" test $code -eq 0
size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
check "panel shot is 640x480" test "$(size "$work/panel.png")" = "640x480"
check "saver shot is 320x200" test "$(size "$work/saver.png")" = "320x200"
run "shot /nonexistent-dir/x.png\n"
check "unwritable shot exits 1" test $code -eq 1

# Disc images that cannot be used: exit 4 before the screen changes, one line naming the file.
mkdir -p "$work/dir"
for image in "$work/none.cue" "$work/dir" ; do
  out=$(printf 'key q\n' | timeout 20 "$bin" --display headless --script - --disc "$image" 2>"$work/e")
  code=$?
  check "bad image $image exits 4" test $code -eq 4
  check "bad image $image prints no screen" test -z "$out"
  check "bad image $image is named in one line" test "$(grep -c "$image" "$work/e")" -eq 1
done
# A WAV recording of the demo disc: 3 seconds of play are 3 seconds of audio.
printf 'key p\nwait 3\nkey s\nwait 2\n' | timeout 20 "$bin" --display headless --script - --audio "$work/out.wav" >/dev/null
check "recording exits 0" test $? -eq 0
check "recording holds 3 s of audio" test "$(stat -c %s "$work/out.wav")" -eq $((44 + 3 * 176400))
timeout 20 "$bin" --display headless --audio /nonexistent-dir/x.wav </dev/null >/dev/null 2>"$work/e"
check "unwritable recording exits 1" test $? -eq 1

# Recordings never destroy: not the file the disc plays, nor an existing file before the
# first frame, nor one whose run fails.
source "$(dirname "$0")/make_wav.sh"
make_wav "$work/song.wav" 44100 2 88200
cp "$work/song.wav" "$work/song.orig"
printf 'key p\nwait 1\n' | timeout 20 "$bin" "$work/song.wav" --audio "$work/./song.wav" --display headless \
  --script - >/dev/null 2>"$work/e"; c=$?
check "recording over the disc's own file exits 2" test $c -eq 2
check "recording over the disc's own file says so" grep -q "a disc of the changer reads this file" "$work/e"
check "the disc's own file is untouched" cmp -s "$work/song.wav" "$work/song.orig"
# Nor any file another disc of the changer reads, by identity: a disc given later, a file
# a playlist names, a track on a shelf's other album; nor a pipe or a device, refused at
# once rather than waited on.
make_wav "$work/other.wav" 44100 2 88200
mkdir -p "$work/shelf/A" "$work/shelf/B"
make_wav "$work/shelf/A/01.wav" 44100 2 88200
make_wav "$work/shelf/B/01.wav" 44100 2 88200
printf 'other.wav\n' >"$work/list.m3u"
ln -s "$work/other.wav" "$work/link.wav"
mkfifo "$work/fifo.wav"
cp "$work/other.wav" "$work/other.orig"
cp "$work/shelf/B/01.wav" "$work/shelf.orig"
for c in "song.wav other.wav|other.wav" "song.wav list.m3u|link.wav" "shelf|shelf/B/01.wav" \
         "song.wav|fifo.wav" "song.wav|/dev/null"; do
  discs=${c%|*} target=${c#*|}
  [ "${target#/}" = "$target" ] && target="$work/$target"
  args=()
  for d in $discs; do args+=("$work/$d"); done
  printf 'key p\nwait 1\n' | timeout 5 "$bin" "${args[@]}" --audio "$target" --display headless --script - \
    >/dev/null 2>"$work/e"; c=$?
  check "recording onto $target while $discs play exits 2 at once" test $c -eq 2
  check "recording onto $target says why" grep -Eq "a disc of the changer reads this file|not a regular file" "$work/e"
done
check "another disc's file is untouched" cmp -s "$work/other.wav" "$work/other.orig"
check "a shelf's other album is untouched" cmp -s "$work/shelf/B/01.wav" "$work/shelf.orig"
printf 'precious' >"$work/keep.wav"
printf 'key s\nkey q\n' | timeout 20 "$bin" --display headless --script - --audio "$work/keep.wav" >/dev/null 2>"$work/e"
check "a run that plays nothing exits 0" test $? -eq 0
check "a run that plays nothing leaves the file" test "$(cat "$work/keep.wav")" = "precious"
check "a run that plays nothing says so" grep -q "nothing was played" "$work/e"
printf 'key p\n' | timeout 20 "$bin" --display headless --script - --disc "$work/missing.cue" --audio "$work/keep.wav" \
  >/dev/null 2>&1
check "a failed run leaves the file" test "$(cat "$work/keep.wav")" = "precious"
printf 'key p\nwait 1\n' | timeout 20 "$bin" --display headless --script - --no-drive --audio "$work/none.wav" \
  >/dev/null 2>"$work/e"
check "no drive: no recording, and it says so" grep -q "nothing was recorded" "$work/e"
check "no drive: no file" test ! -e "$work/none.wav"
# A disk that fills mid-way (a limit of 100 KB on the file's size: the write fails as on a
# full disk, SIGXFSZ ignored as a shell passes it on).
(ulimit -f 100; trap '' XFSZ; printf 'key p\nwait 2\n' | timeout 20 "$bin" --display headless --script - \
  --audio "$work/full.wav" >/dev/null 2>"$work/e"); c=$?
check "a full disk exits 1" test $c -eq 1
check "a full disk is said when it happens and at the end" test "$(grep -c "File too large" "$work/e")" -eq 2

# No library ends or writes over the program: libcdio's messages only with --verbose,
# in the program's words; a rip's sectors without a sheet are raw CD audio.
printf 'CD_DA\nTRACK AUDIO\nFILE "nothere.bin" 0\n' >"$work/lost.toc"
"$bin" --toc "$work/lost.toc" >/dev/null 2>"$work/e"; c=$?
check "an image libcdio refuses exits 4" test $c -eq 4
check "an image libcdio refuses is said in one line of ours" test "$(cat "$work/e")" = "cdaudio: $work/lost.toc: is neither a disc image, a playlist nor an audio file the player can read"
"$bin" --toc "$work/lost.toc" --verbose >/dev/null 2>"$work/e"
check "with --verbose libcdio's own words follow, prefixed" grep -q "^cdaudio: libcdio: could not retrieve file info for .nothere.bin." "$work/e"
head -c $((2352 * 150)) /dev/zero >"$work/rip.bin"
out=$("$bin" --toc "$work/rip.bin" 2>"$work/e"); c=$?
check "a .bin with no sheet is listed" test $c -eq 0
check "a .bin with no sheet is one track of its sectors" grep -q "^    1  audio  00:02:00  00:02:00  rip" <<<"$out"

# Several discs fill a changer: E then D brings the next, wrapping round; the drive
# reports a new disc and the program reads its table. A disc that does not open is
# passed over with one line.
make_wav "$work/five.wav" 44100 2 $((44100 * 5))
make_wav "$work/nine.wav" 44100 2 $((44100 * 9))
printf 'not audio' >"$work/broken.wav"
length() { grep -o 'Vol - *[0-9]*: *[0-9]*' <<<"$1" | tr -d ' '; }
out=$(printf 'poll\ntext -\nkey e\nkey d\npoll 3\ntext -\nkey e\nkey d\npoll 3\ntext -\n' |
  timeout 20 "$bin" --display headless --script - "$work/five.wav" --disc="$work/broken.wav" "$work/nine.wav" 2>"$work/e")
check "a changer's run exits 0" test $? -eq 0
check "the changer's discs in turn, wrapping round" test "$(length "$out" | tr '\n' ' ')" = "Vol-0:5 Vol-0:9 Vol-0:5 "
check "a disc that does not open is passed over, in one line" test "$(grep -c "broken.wav.*(passed over)" "$work/e")" -eq 1
out=$("$bin" --toc "$work/nine.wav" "$work/five.wav")
check "--toc lists the disc in the drive and names the others" test "$(tail -1 <<<"$out")" = "Disc 2  $work/five.wav"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
