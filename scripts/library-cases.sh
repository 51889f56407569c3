#!/usr/bin/env bash
# A music library as people have one, made with sox, flac and ffmpeg: every common
# format, tags and cover art, damaged and cut files, surround, albums of several discs, a
# shelf of albums, rip folders, sheets in UTF-8 and Windows-1252, playlists of several
# kinds and input that is not music at all. Each case is given to cdaudio (its table of
# contents, then the whole disc recorded headless) and to mpv (everything it plays written
# out); the table gives the tracks, the seconds of sound each one played against the
# seconds the case holds, and what each said. mpv is installed by this script only.
# Usage: scripts/library-cases.sh [CDAUDIO]
set -euo pipefail
bin=$(realpath "${1:-build/cdaudio}")
"$(dirname "$0")/install-deps.sh" --only mpv flac ffmpeg sox
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-cases.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir lib out

# A tone of SECONDS at FREQUENCY Hz, half scale, stereo 44.1 kHz 16-bit.
tone() { sox -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine "$3" vol 0.5; }
enc() { ffmpeg -nostdin -loglevel error -y "$@"; }
# FILE TITLE TRACK [more ffmpeg options]: SRC.wav tagged into FILE.
tag() {
  local src=$1 dst=$2 title=$3 track=$4
  shift 4
  enc -i "$src" "$@" -metadata title="$title" -metadata artist="The Testers" -metadata album="Library" \
    -metadata track="$track" "$dst"
}
# Overwrites COUNT bytes at PERCENT of FILE with noise: a damaged stretch.
damage() {
  local size
  size=$(stat -c %s "$1")
  head -c "$3" /dev/urandom | dd of="$1" bs=1 seek=$((size * $2 / 100)) conv=notrunc status=none
}
cut_half() { truncate -s $(($(stat -c %s "$1") / 2)) "$1"; }

tone t1.wav 8 330
tone t2.wav 8 440
tone t3.wav 8 550
sox -n -r 48000 -c 2 -b 24 t48.wav synth 8 sine 660 vol 0.5
sox -n -r 44100 -c 1 -b 16 mono.wav synth 8 sine 440 vol 0.5
sox -n -r 44100 -c 6 -b 16 six.wav synth 8 sine 300 sine 400 sine 500 sine 60 sine 600 sine 700 vol 0.5
convert -size 600x600 plasma:fractal cover.jpg 2>/dev/null || enc -f lavfi -i testsrc=size=600x600 -frames:v 1 cover.jpg
head -c 4500000 /dev/urandom >noise.bin

# name|path|seconds the case holds|what it is
cases=()
add() { cases+=("$1|$2|$3"); }

mkdir -p lib/flac-album
tag t1.wav lib/flac-album/01.flac "Morning" 1
tag t2.wav lib/flac-album/02.flac "Noon" 2
tag t3.wav lib/flac-album/03.flac "Evening" 3
cp cover.jpg lib/flac-album/folder.jpg
add "FLAC album with a cover" lib/flac-album 24
tag t1.wav lib/mp3-cover.mp3 "With cover" 1 -i cover.jpg -map 0:a -map 1:v -c:a libmp3lame -q:a 2 -c:v copy -id3v2_version 3
add "MP3 (LAME VBR) with cover art" lib/mp3-cover.mp3 8
tag t1.wav lib/aac.m4a "AAC" 1 -c:a aac -b:a 192k
add "AAC in MP4" lib/aac.m4a 8
tag t1.wav lib/alac.m4a "ALAC" 1 -c:a alac
add "ALAC in MP4" lib/alac.m4a 8
tag t1.wav lib/vorbis.ogg "Vorbis" 1 -c:a libvorbis
add "Ogg Vorbis" lib/vorbis.ogg 8
tag t1.wav lib/opus.opus "Opus" 1 -c:a libopus
add "Opus (48 kHz)" lib/opus.opus 8
tag t1.wav lib/wavpack.wv "WavPack" 1 -c:a wavpack
add "WavPack" lib/wavpack.wv 8
tag t1.wav lib/wma.wma "WMA" 1 -c:a wmav2
add "WMA" lib/wma.wma 8
tag t1.wav lib/info.wav "WAV INFO title" 1
add "WAV with INFO tags" lib/info.wav 8
tag t1.wav lib/id3.aiff "AIFF ID3 title" 1 -write_id3v2 1
add "AIFF with ID3 tags" lib/id3.aiff 8
tag t48.wav lib/hires.flac "Hi-res" 1 -sample_fmt s32
add "FLAC 48 kHz 24-bit" lib/hires.flac 8
tag mono.wav lib/mono.mp3 "Mono" 1 -c:a libmp3lame -q:a 2
add "MP3 mono" lib/mono.mp3 8
tag six.wav lib/surround.flac "Surround" 1
add "FLAC 5.1" lib/surround.flac 8
tag t1.wav lib/damaged.flac "Damaged" 1
damage lib/damaged.flac 40 3000
add "FLAC with a damaged stretch" lib/damaged.flac 8
tag t1.wav lib/cut.flac "Cut" 1
cut_half lib/cut.flac
add "FLAC cut in half" lib/cut.flac 4
tag t1.wav lib/damaged.mp3 "Damaged" 1 -c:a libmp3lame -q:a 2
damage lib/damaged.mp3 40 3000
add "MP3 with a damaged stretch" lib/damaged.mp3 8
tag t1.wav lib/cut.mp3 "Cut" 1 -c:a libmp3lame -q:a 2
cut_half lib/cut.mp3
add "MP3 cut in half" lib/cut.mp3 4
tag t1.wav lib/noxing.mp3 "No Xing" 1 -i cover.jpg -map 0:a -map 1:v -c:a libmp3lame -q:a 2 -c:v copy -write_xing 0
add "VBR MP3, no Xing header, cover" lib/noxing.mp3 8
tag t1.wav lib/cut.ogg "Cut" 1 -c:a libvorbis
cut_half lib/cut.ogg
add "Ogg Vorbis cut in half" lib/cut.ogg 4

mkdir -p lib/zero-byte
tag t1.wav lib/zero-byte/01.flac "One" 1
: >lib/zero-byte/02.flac
tag t3.wav lib/zero-byte/03.flac "Three" 3
add "album with a zero-byte file" lib/zero-byte 16
mkdir -p lib/mixed
tag t1.wav lib/mixed/01.flac "One" 1
tag t2.wav lib/mixed/02.wma "Two" 2 -c:a wmav2
tag t3.wav lib/mixed/03.mp3 "Three" 3 -c:a libmp3lame -q:a 2
add "album of FLAC, WMA and MP3" lib/mixed 24
mkdir -p lib/multi/CD1 lib/multi/CD2
tag t1.wav lib/multi/CD1/01.flac "Disc one" 1
tag t2.wav lib/multi/CD2/01.flac "Disc two" 1
add "album in CD1 and CD2" lib/multi 16
mkdir -p lib/discnumbers
tag t1.wav lib/discnumbers/a.flac "1-1" 1 -metadata disc=1
tag t2.wav lib/discnumbers/b.flac "2-1" 1 -metadata disc=2
tag t3.wav lib/discnumbers/c.flac "1-2" 2 -metadata disc=1
add "two discs in one folder by disc number" lib/discnumbers 24
mkdir -p "lib/artist/First Album" "lib/artist/Second Album"
tag t1.wav "lib/artist/First Album/01.flac" "First" 1
tag t2.wav "lib/artist/Second Album/01.flac" "Second" 1
add "artist folder of two albums" lib/artist 16

# Sheets.
mkdir -p lib/image
sox t1.wav t2.wav t3.wav lib/image/Album.wav
flac -s -f -o lib/image/Album.flac lib/image/Album.wav
rm lib/image/Album.wav
printf 'PERFORMER "The Testers"\nTITLE "Image"\nFILE "Album.flac" WAVE\n  TRACK 01 AUDIO\n    TITLE "Caf\xc3\xa9"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE "Na\xc3\xafve"\n    INDEX 01 00:08:00\n  TRACK 03 AUDIO\n    TITLE "End"\n    INDEX 01 00:16:00\n' >lib/image/Album.cue
add "FLAC image with a UTF-8 sheet" lib/image/Album.cue 24
mkdir -p lib/cp1252
cp lib/image/Album.flac lib/cp1252/
printf 'TITLE "Rock \x96 Roll"\nFILE "Album.wav" WAVE\n  TRACK 01 AUDIO\n    TITLE "Don\x92t Stop\x85"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE "\x80 5"\n    INDEX 01 00:08:00\n' >lib/cp1252/Album.cue
add "Windows-1252 sheet naming .wav beside the .flac" lib/cp1252/Album.cue 24
mkdir -p lib/rip
tag t1.wav lib/rip/01.flac "One" 1
tag t2.wav lib/rip/02.flac "Two" 2
printf 'FILE "Range.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >lib/rip/Range.cue
add "rip folder with a stale image sheet" lib/rip 16

# Playlists.
printf '#EXTM3U\n#EXTINF:8,One\nflac-album/01.flac\nhttp://radio.example/stream\nmissing.flac\n#EXTINF:8,Three\nflac-album/03.flac\n' >lib/list.m3u
add "M3U with a URL and a missing entry" lib/list.m3u 16
printf '[playlist]\nFile1=flac-album/01.flac\nTitle1=One\nFile2=flac-album/02.flac\nNumberOfEntries=2\nVersion=2\n' >lib/list.pls
add "PLS" lib/list.pls 16
printf '<?xml version="1.0" encoding="UTF-8"?>\n<playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>\n<track><location>flac-album/02.flac</location><title>Two</title></track>\n<track><location>flac-album/03.flac</location></track>\n</trackList></playlist>\n' >lib/list.xspf
add "XSPF" lib/list.xspf 16
printf 'flac-album/01.flac\nself.m3u\n' >lib/self.m3u
add "M3U naming itself" lib/self.m3u 8

# Not music.
mkfifo lib/fifo.flac
add "a FIFO named .flac" lib/fifo.flac 0
ln -s /dev/zero lib/zero.mp3
add "a link to /dev/zero named .mp3" lib/zero.mp3 0
cp noise.bin lib/noise.mp3
add "noise named .mp3" lib/noise.mp3 0
cp t1.wav "$(printf 'lib/evil\033]2;pwned\007.wav')"
add "a file whose name holds escapes" "$(printf 'lib/evil\033]2;pwned\007.wav')" 8

# Seconds of sound in a WAV file: its length less the silences of 50 ms or more.
audible() {
  [ -s "$1" ] || { echo 0; return; }
  ffmpeg -nostdin -hide_banner -i "$1" -af silencedetect=n=-50dB:d=0.05 -f null - 2>&1 |
    awk '/Duration:/ { split($2, t, ":"); d = t[1] * 3600 + t[2] * 60 + t[3] }
         /silence_duration/ { s += $NF }
         /silence_start/ { open = $NF }
         /silence_end/ { open = "" }
         END { printf "%.1f", d - s }'
}
# Each line of outside text without control characters or table bars, cut short.
safe() { tr -d '\000-\011\013-\037' | tr '|' '/' | cut -c1-"${1:-90}"; }

printf '| case | cdaudio: tracks, sound played / held, what it said | mpv: sound played / held, what it said |\n'
printf '| --- | --- | --- |\n'
for c in "${cases[@]}"; do
  IFS='|' read -r name path held <<<"$c"
  # cdaudio: the table, then the disc played through to its end, headless.
  set +e
  toc=$(timeout 20 "$bin" --toc "$path" 2>out/err)
  code=$?
  set -e
  said=$(safe 150 <out/err | paste -sd ';' | sed 's/;/; /g' | cut -c1-160)
  tracks=$(grep -Eo '[0-9]+ tracks?' <<<"$toc" | tail -1 || true)
  length=$(awk '/^Length:/ { split($2, t, ":"); print t[1] * 60 + t[2] + 2 }' <<<"$toc")
  played=0
  if [ "$code" -eq 0 ] && [ -n "$length" ]; then
    printf 'key p\nwait %s\nkey s\nkey q\n' "$length" >out/script
    timeout 60 "$bin" --display headless --script out/script --audio out/cd.wav "$path" >/dev/null 2>&1 || true
    played=$(audible out/cd.wav)
    rm -f out/cd.wav
  fi
  first=$(awk '$2 == "audio" { $1 = $2 = $3 = $4 = ""; sub(/^ +/, ""); print; exit }' <<<"$toc" | safe 40)
  more=$(grep -c '^Disc [0-9]' <<<"$toc" || true)
  if [ "$code" -eq 0 ]; then
    cd_cell="${tracks:-?}, $played / $held s, first \"$first\""
    [ "$more" -gt 0 ] && cd_cell="disc 1 of $((more + 1)) (E, D for the next): $cd_cell"
  else
    cd_cell="exit $code"
  fi
  [ -n "$said" ] && cd_cell="$cd_cell; \"$said\""
  # mpv: everything it plays of the case written out as fast as it can.
  set +e
  timeout 20 mpv --no-config --msg-level=all=error --vo=null --no-video --untimed --ao=pcm \
    --ao-pcm-file=out/mpv.wav "$path" </dev/null >out/merr 2>&1
  mcode=$?
  set -e
  msaid=$(safe 100 <out/merr | sort -u | head -3 | paste -sd ';' | sed 's/;/; /g' | cut -c1-120)
  if [ "$mcode" -eq 124 ]; then
    mpv_cell="hangs (ended after 20 s)"
  else
    mpv_cell="$(audible out/mpv.wav) / $held s (exit $mcode)"
  fi
  [ -n "$msaid" ] && mpv_cell="$mpv_cell; \"$msaid\""
  rm -f out/mpv.wav
  printf '| %s | %s | %s |\n' "$name" "$cd_cell" "$mpv_cell"
done
