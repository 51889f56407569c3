#!/usr/bin/env bash
# Music as people keep it, from the command line: --toc for every kind of input, titles
# under --verbose, a drive read with error correction, and bad input refused before the
# screen changes.
# Usage: music_test.sh PATH/TO/cdaudio
set -u
bin="$1"
here=$(dirname "$0")
. "$here/make_wav.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-music.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }
same() {  # same NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passes=$((passes + 1)); else
    echo "FAIL: $1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3"); failures=$((failures + 1)); fi
}

# A single file at 48 kHz: two seconds are 150 frames.
make_wav "$work/song.wav" 48000 2 96000
same "toc of a single file" "Disc ID: 8ZRpHbbYVaR7eXfStHbY7mL8SKI-
CDDB ID: 02000201
Track  Type   Start     Length    Title / Performer
    1  audio  00:02:00  00:02:00  song
Lead-out      00:04:00
Length: 00:02:00, 1 track" "$("$bin" --disc "$work/song.wav" --toc)"

same "a bare file is --disc" "$("$bin" --disc "$work/song.wav" --toc)" "$("$bin" "$work/song.wav" --toc)"

# A folder: natural order, its playlist and cover not tracks.
mkdir "$work/album"
make_wav "$work/album/10 last.wav" 44100 2 44100
make_wav "$work/album/2 middle.wav" 22050 1 22050
make_wav "$work/album/1 first.wav" 44100 2 88200
printf 'x' >"$work/album/cover.jpg"
printf '1 first.wav\n' >"$work/album/album.m3u"
same "toc of a folder" "Disc ID: ytlyyY_uGHLhbkZ9F3q0FvggI0s-
CDDB ID: 0b000403
Track  Type   Start     Length    Title / Performer
    1  audio  00:02:00  00:02:00  1 first
    2  audio  00:04:00  00:01:00  2 middle
    3  audio  00:05:00  00:01:00  10 last
Lead-out      00:06:00
Length: 00:04:00, 3 tracks" "$("$bin" --disc "$work/album" --toc)"

# A playlist: a comment, #EXTINF titles, a relative and an absolute entry.
printf '#EXTM3U\n# mine\n#EXTINF:2,Band - Opening\nalbum/1 first.wav\n%s\n' "$work/song.wav" >"$work/list.m3u"
same "toc of a playlist" "Disc ID: .HUKth6fARICFE4yAqWnmSvbp10-
CDDB ID: 06000402
Track  Type   Start     Length    Title / Performer
    1  audio  00:02:00  00:02:00  Opening / Band
    2  audio  00:04:00  00:02:00  song
Lead-out      00:06:00
Length: 00:04:00, 2 tracks" "$("$bin" --disc "$work/list.m3u" --toc)"

# A CUE sheet with titles and what the disc says of itself (its catalogue number, an
# ISRC, pre-emphasis), and the same sheet read as a drive (libcdio's image driver, which
# reads its titles as CD-Text, and the rest as a drive reports it).
head -c $((2352 * 300)) /dev/zero >"$work/disc.bin"
printf 'PERFORMER "Band"\nTITLE "Record"\nCATALOG 0724384260958\nFILE "%s" BINARY\n  TRACK 01 AUDIO\n    TITLE "One"\n    ISRC USEMI9100057\n    FLAGS PRE\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE "Two"\n    PERFORMER "Guest"\n    INDEX 01 00:02:00\n' \
  "$work/disc.bin" >"$work/disc.cue"
sheet="Disc ID: .HUKth6fARICFE4yAqWnmSvbp10-
CDDB ID: 06000402
Album: Record
Performer: Band
Catalog: 0724384260958
Track  Type   Start     Length    Title / Performer
    1  audio  00:02:00  00:02:00  One
       ISRC USEMI9100057, pre-emphasis
    2  audio  00:04:00  00:02:00  Two / Guest
Lead-out      00:06:00
Length: 00:04:00, 2 tracks"
same "toc of a sheet" "$sheet" "$("$bin" --disc "$work/disc.cue" --toc)"
same "toc of a drive, CD-Text titles" "$sheet" "$("$bin" --drive "$work/disc.cue" --toc)"

# The title of what plays follows the play, under --verbose.
printf 'key p\nwait 1\npoll\nwait 2\npoll\nkey s\n' | timeout 20 "$bin" --display headless --script - --disc "$work/list.m3u" --verbose \
  --audio none >/dev/null 2>"$work/err"
check "verbose names the album at start" grep -qx "cdaudio: CD Tunevox" "$work/err"
check "verbose names track 1 while it plays" grep -qx "cdaudio: CD Tunevox - 1. Opening - Band" "$work/err"
check "verbose names track 2 when the play reaches it" grep -qx "cdaudio: CD Tunevox - 2. song" "$work/err"

# A drive's audio comes through the error-correcting reads.
printf 'key p\nwait 2\nkey s\n' | timeout 20 "$bin" --display headless --script - --drive "$work/disc.cue" --verbose \
  --audio "$work/drive.wav" >/dev/null 2>"$work/err"
check "drive reads counted" grep -Eq "drive reads: [1-9][0-9]* sectors read with error correction, 0 corrected, 0 skipped" "$work/err"
grep "drive reads" "$work/err"

# A track flagged pre-emphasised is heard de-emphasised, as a CD player's DAC does: a
# 10 kHz tone comes out about 7.6 dB lower (0.42 of its level); --deemphasis off plays
# it as the disc holds it.
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=10000:sample_rate=44100:duration=4" -ac 2 -f s16le \
  "$work/bright.bin"
printf 'FILE "bright.bin" BINARY\n  TRACK 01 AUDIO\n    FLAGS PRE\n    INDEX 01 00:00:00\n' >"$work/bright.cue"
rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
for how in auto off; do
  printf 'key p\nwait 2\nkey s\n' | timeout 20 "$bin" --display headless --script - --disc "$work/bright.cue" \
    --deemphasis "$how" --audio "$work/bright-$how.wav" >/dev/null 2>&1
done
ratio=$(awk -v a="$(rms "$work/bright-auto.wav")" -v o="$(rms "$work/bright-off.wav")" 'BEGIN {printf "%.2f", a / o}')
check "pre-emphasis heard de-emphasised (10 kHz at $ratio of its level)" awk -v r="$ratio" 'BEGIN {exit !(r > 0.38 && r < 0.46)}'
check "--deemphasis off: the tone as the disc holds it" awk -v o="$(rms "$work/bright-off.wav")" 'BEGIN {exit !(o > 0.05)}'
same "--deemphasis takes auto, on or off" "cdaudio: option --deemphasis: unknown value 'loud' (auto, on, off)" \
  "$("$bin" --deemphasis loud --toc 2>&1 | head -1)"

# A shelf of two albums mastered 8 dB apart, each tagged with its ReplayGain: the
# changer steps from one to the other (E, D) at one loudness; --replaygain off, 8 dB apart.
mkdir -p "$work/shelf/1985" "$work/shelf/2015"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=f=440:d=4,volume=0.8" -ac 2 \
  -metadata "REPLAYGAIN_ALBUM_GAIN=+4.00 dB" "$work/shelf/1985/01.flac"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=f=440:d=4,volume=2.0095" -ac 2 -c:a libvorbis \
  -metadata "REPLAYGAIN_ALBUM_GAIN=-4.00 dB" "$work/shelf/2015/01.ogg"
for how in album off; do
  printf 'key p\nwait 2\nkey e\nkey d\nwait 1\nkey p\nwait 2\nkey s\n' |
    timeout 20 "$bin" --display headless --script - --replaygain "$how" --audio "$work/shelf-$how.wav" \
      "$work/shelf" >/dev/null 2>&1
  apart=$(awk -v a="$(sox "$work/shelf-$how.wav" -n trim 0.5 1 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')" \
    -v b="$(sox "$work/shelf-$how.wav" -n trim 2.5 1 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')" \
    'BEGIN {printf "%.2f", 20 * log(b / a) / log(10)}')
  want=$([ "$how" = album ] && echo 0 || echo 8)
  check "--replaygain $how: the second album $apart dB from the first" \
    awk -v d="$apart" -v w="$want" 'BEGIN {exit !(d > w - 0.3 && d < w + 0.3)}'
done

# Bad input: one line naming the file, exit 4, nothing on the screen.
mkdir "$work/nothing"
printf 'readme\n' >"$work/nothing/notes.txt"
printf 'gone.flac\n' >"$work/bad.m3u"
for c in "nothing:holds no audio the player can play" "bad.m3u:bad.m3u:1: $work/gone.flac: No such file or directory"; do
  what=${c%%:*} says=${c#*:}
  out=$(printf 'key p\n' | "$bin" --display headless --script - --disc "$work/$what" 2>"$work/e"); code=$?
  check "$what exits 4" test $code -eq 4
  check "$what says why" grep -qF -- "$says" "$work/e"
  check "$what in one line" test "$(wc -l <"$work/e")" -eq 1
  check "$what shows nothing" test -z "$out"
done

# Names from outside never act on the terminal: a playlist naming a file whose name holds
# escape sequences, and a line of a megabyte, are quoted inert and short.
printf '%s\n' "$(printf 'evil\033]2;owned\007\033[2J.flac')" "$(head -c 1000000 /dev/zero | tr '\0' x).flac" \
  >"$work/evil.m3u"
"$bin" --toc "$work/evil.m3u" >/dev/null 2>"$work/e"; c=$?
check "an evil playlist exits 4" test $c -eq 4
check "no escape reaches the terminal" bash -c "! grep -q $'\033' '$work/e'"
check "a megabyte line is cut short" test "$(wc -c <"$work/e")" -lt 2000

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
