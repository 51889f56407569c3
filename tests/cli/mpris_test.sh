#!/usr/bin/env bash
# The player on a private session bus: the desktop's controls (as playerctl and busctl
# send them) act as keys, and what the bus says agrees with the DOS screen's readout and
# status line. A headless run on the real clock whose script dumps the screen every two
# seconds; each bus call falls in the middle of one of those two seconds.
# Usage: mpris_test.sh PATH/TO/cdaudio   (runs itself again inside dbus-run-session)
set -u
bin="$1"
if [ -z "${CDAUDIO_PRIVATE_BUS:-}" ]; then
  CDAUDIO_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v -e "fd limit" -e "monitor" >&2)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-mpris.XXXXXX")
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }
dest=org.mpris.MediaPlayer2.cdaudio
path=/org/mpris/MediaPlayer2
player=org.mpris.MediaPlayer2.Player
call() { busctl --user call -- "$dest" "$path" "$player" "$@"; }
prop() { busctl --user get-property "$dest" "$path" "$player" "$1"; }
screen() { sed -n "$2p" "$work/s$1.txt"; }  # screen N ROW: row ROW of dump N
monitor_pid=
cleanup() {
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Without a session bus the player runs as before and says so.
printf 'key q\n' | env -u DBUS_SESSION_BUS_ADDRESS "$bin" --display headless --script - --verbose >/dev/null 2>"$work/e"
check "no bus: runs" test $? -eq 0
check "no bus: says so" grep -q "no session bus" "$work/e"

dbus-monitor --session "type='signal',path='$path'" >"$work/signals" 2>/dev/null &
monitor_pid=$!
{
  for i in 1 2 3 4 5 6 7 8; do printf 'wait 2\ntext %s\n' "$work/s$i.txt"; done
  printf 'wait 1\nkey q\n'
} >"$work/script"
printf '#!/bin/sh\nsleep 2\n' >"$work/comspec"
chmod +x "$work/comspec"
COMSPEC="$work/comspec" "$bin" --display headless --clock real --audio none --script "$work/script" --verbose \
  >/dev/null 2>"$work/err" &
pid=$!
started=$(date +%s%N)
# Sleeps until `started` + N s: each step of the timeline from the run's start, so that
# the time the calls take (more on a busy machine) does not add up.
until_t() { local left=$(( $1 * 1000000000 - ($(date +%s%N) - started) )); [ "$left" -gt 0 ] && sleep "$(awk -v n="$left" 'BEGIN { printf "%.3f", n / 1e9 }')"; true; }
until_t 1                                 # t = 1
check "on the bus" grep -q "on the session bus as $dest" "$work/err"
check "stopped at first" test "$(prop PlaybackStatus)" = 's "Stopped"'
playerctl -p cdaudio play-pause
sleep 0.5
check "play-pause plays" test "$(playerctl -p cdaudio status)" = "Playing"
check "metadata: track 1" test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "1"
until_t 3                                 # t = 3: the screen of t = 2 is in
check "the screen says Playing" grep -q "Playing" "$work/s1.txt"
check "the screen says track 1" grep -Eq "Track - 1 " "$work/s1.txt"
playerctl -p cdaudio next
until_t 5                                 # t = 5
check "next: the bus says track 2" test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "2"
check "next: the screen says track 2" grep -Eq "Track - 2 " "$work/s2.txt"
call Seek x 16000000
sleep 0.3
position=$(prop Position | awk '{print int($2 / 1000000)}')
check "seek: F moved the play 16 s on ($position s)" test "$position" -ge 16 -a "$position" -le 19
until_t 7                                 # t = 7
readout=$(grep -Eo "Track - 2 +[0-9]+: ?[0-9]+" "$work/s3.txt" | grep -Eo "[0-9]+: ?[0-9]+$" | tr -d ' ')
check "seek: the screen's readout agrees ($readout)" test "${readout%%:*}" -eq 0 -a "${readout##*:}" -ge 16
call Previous
until_t 9                                 # t = 9
check "previous: back to track 1" grep -Eq "Track - 1 " "$work/s4.txt"
playerctl -p cdaudio pause
sleep 0.3
check "pause: the bus says Paused" test "$(prop PlaybackStatus)" = 's "Paused"'
until_t 11                                # t = 11
check "pause: the screen says Paused" grep -q "Paused" "$work/s5.txt"
call Next                                 # paused: stays paused, on the next track
call SetPosition ox /io/github/cdaudio/Track/2 60000000
sleep 0.2
check "next while paused: still paused" test "$(prop PlaybackStatus)" = 's "Paused"'
check "next while paused: track 2" test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "2"
check "set-position while paused: exactly there" test "$(prop Position)" = "x 60000000"
call Play
sleep 0.3
check "play after pause continues" test "$(prop PlaybackStatus)" = 's "Playing"'
until_t 13                                # t = 13
playerctl -p cdaudio stop
until_t 15                                # t = 15
check "stop: the screen says Stopped" grep -q "Stopped" "$work/s7.txt"
check "stop: the bus says Stopped" test "$(prop PlaybackStatus)" = 's "Stopped"'
check "identity" test "$(busctl --user get-property "$dest" "$path" org.mpris.MediaPlayer2 Identity)" = 's "CD Tunevox"'
wait "$pid"
check "the run ends by its script" test $? -eq 0
check "PropertiesChanged sent for the status" grep -q '"PlaybackStatus"' "$work/signals"
check "track ids lie outside /org/mpris" bash -c "! grep -q 'object path \"/org/mpris/MediaPlayer2/Track' '$work/signals'"
check "Seeked sent for the jump" grep -q 'member=Seeked' "$work/signals"

# During the DOS prompt the bus answers at once and its controls act on the drive, which
# plays on: the state follows the drive, and the program finds the drive as it is when it
# returns. During the saver a control ends it and acts.
printf 'key p\nwait 1\nkey esc\nwait 0.2\ntext %s\nkey space\nwait 3\nkey x\nwait 0.5\ntext %s\nkey q\n' \
  "$work/after-prompt.txt" "$work/after-saver.txt" >"$work/script2"
printf '#!/bin/sh\nsleep 3\n' >"$work/comspec3"
chmod +x "$work/comspec3"
COMSPEC="$work/comspec3" "$bin" --display headless --clock real --audio none --script "$work/script2" \
  >/dev/null 2>"$work/err2" &
pid=$!
sleep 1.6                                 # the prompt runs from t = 1 to 4
ms() { local a b; a=$(date +%s%N); "$@" >/dev/null 2>&1; b=$(date +%s%N); echo $(((b - a) / 1000000)); }
took=$(ms prop PlaybackStatus)
check "during the prompt a property is read at once ($took ms)" test "$took" -lt 100
took=$(ms call Pause)
check "during the prompt a control is answered at once ($took ms)" test "$took" -lt 100
echo "the bus during the prompt: $took ms for a call"
sleep 0.3
check "pause during the prompt: the bus says Paused" test "$(prop PlaybackStatus)" = 's "Paused"'
position=$(prop Position)
sleep 0.5
check "pause during the prompt: the drive stands still" test "$(prop Position)" = "$position"
call Next
call Play
sleep 0.3
check "next during the prompt: the bus says track 2" test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "2"
check "play during the prompt: the bus says Playing" test "$(prop PlaybackStatus)" = 's "Playing"'
sleep 3                                   # t = 5.5: the saver runs from t = 4.2 to 7.2
playerctl -p cdaudio next
wait "$pid"
check "the program finds the drive on track 2 after the prompt" grep -Eq "Track - 2 " "$work/after-prompt.txt"
check "a control during the saver acts" grep -Eq "Track - 3 " "$work/after-saver.txt"

# The rest of the standard: volume, rate, bursts in order, seeks with one Seeked each,
# what may be asked after an eject.
printf 'key p\nwait 12\nkey e\nwait 8\nkey q\n' >"$work/script3"
"$bin" --display headless --clock real --audio none --script "$work/script3" >/dev/null 2>"$work/err3" &
pid=$!
started=$(date +%s%N)
sleep 1                                   # t = 1, playing track 1
busctl --user set-property "$dest" "$path" "$player" Volume d 0.5
check "volume is set" test "$(prop Volume)" = "d 0.5"
# A volume that is no number leaves it as it was; below nothing is nothing, above full is full.
busctl --user set-property "$dest" "$path" "$player" Volume d nan
check "a NaN volume is ignored" test "$(prop Volume)" = "d 0.5"
busctl --user set-property "$dest" "$path" "$player" Volume d -- -3
check "a negative volume is none" test "$(prop Volume)" = "d 0"
busctl --user set-property "$dest" "$path" "$player" Volume d inf
check "an infinite volume is ignored" test "$(prop Volume)" = "d 0"
busctl --user set-property "$dest" "$path" "$player" Volume d 0.5
busctl --user set-property "$dest" "$path" "$player" Rate d 0
sleep 0.2
check "rate 0 pauses" test "$(prop PlaybackStatus)" = 's "Paused"'
call PlayPause
sleep 0.2
nowait() { busctl --user --expect-reply=no call "$dest" "$path" "$player" "$@"; }
nowait PlayPause; nowait PlayPause       # one burst: each sees what the one before left
sleep 0.5
check "two PlayPause in a burst toggle twice" test "$(prop PlaybackStatus)" = 's "Playing"'
for _ in $(seq 20); do nowait Next; done  # more than the keyboard buffer holds: none lost
sleep 0.5
check "twenty Next in a burst: all of them (1 + 20 on a disc of 12 is 9)" \
  test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "9"
call Pause
sleep 0.2
dbus-monitor --session "type='signal',path='$path',member='Seeked'" >"$work/seeked" 2>/dev/null &
seek_monitor=$!
sleep 0.3
call Seek x 5000000
call Seek x -3000000
call SetPosition ox /io/github/cdaudio/Track/1 42000000   # stale: ignored
call SetPosition ox /io/github/cdaudio/Track/9 42000000
sleep 0.3
kill "$seek_monitor"
check "paused: seeks land exactly and stay paused" test "$(prop Position) $(prop PlaybackStatus)" = 'x 42000000 s "Paused"'
check "one Seeked for each seek, none for the stale one" test "$(grep -c 'member=Seeked' "$work/seeked")" -eq 3
call Play
until_t 16                                # the tray opened at t = 12; the run ends at t = 20
check "ejected: nothing to play" test "$(prop CanPlay) $(prop CanSeek) $(prop CanGoNext)" = "b false b false b false"
wait "$pid"
check "the Can* are announced" grep -q '"CanPlay"' "$work/signals"
check "the volume is announced" grep -q '"Volume"' "$work/signals"

# In a terminal and in a window, where a poll with nothing to do waits for input: a
# control from the bus ends the wait, so it acts at once, not at the end of the wait.
slowest_control() {
  for _ in $(seq 50); do [ "$(prop PlaybackStatus 2>/dev/null)" = 's "Stopped"' ] && break; sleep 0.1; done
  local slowest=0 a took
  for _ in 1 2 3 4 5 6 7 8; do
    # At rest, where the poll waits longest; at a random point of its wait.
    sleep "0.$((400 + RANDOM % 500))"
    a=$(date +%s%N)
    call Play
    until [ "$(prop PlaybackStatus)" = 's "Playing"' ]; do [ $(($(date +%s%N) - a)) -gt 2000000000 ] && break; done
    took=$((($(date +%s%N) - a) / 1000000))
    [ "$took" -gt "$slowest" ] && slowest=$took
    call Stop
  done
  echo "$slowest"
}
sock="cdaudio-mpris-$$"
tmux -L "$sock" new-session -d -s S -x 80 -y 30 "'$bin' --display terminal --audio none; sleep 60"
slowest=$(slowest_control)
tmux -L "$sock" send-keys -t S q
sleep 0.5
tmux -L "$sock" kill-server
echo "a control in the terminal: $slowest ms at most from the call to the status"
check "in a terminal a control acts at once ($slowest ms at most of 8)" test "$slowest" -lt 150
xvfb-run -a -s '-screen 0 1024x768x24' env ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$bin" --audio none \
  >/dev/null 2>&1 &
window=$!
slowest=$(slowest_control)
pkill -TERM -P "$window" -f "^$bin"  # xvfb-run then ends its server
wait "$window"
echo "a control in the window: $slowest ms at most from the call to the status"
check "in a window a control acts at once ($slowest ms at most of 8)" test "$slowest" -lt 150

# A CD player's repeat, and a control while the screen saver runs: a disc of three
# tracks of three seconds, on the real clock; the saver started at t = 11.
here=$(dirname "$0")
. "$here/make_wav.sh"
mkdir "$work/short"
for n in 1 2 3; do make_wav "$work/short/$n.wav" 44100 2 132300; done
printf 'wait 11\nkey space\nwait 5\nkey q\n' >"$work/short.script"
"$bin" --display headless --clock real --audio none --script "$work/short.script" --disc "$work/short" \
  >/dev/null 2>&1 &
short=$!
started=$(date +%s%N)
until_t 1
check "no repeat at first" test "$(prop LoopStatus)" = 's "None"'
playerctl -p cdaudio loop Track
check "the repeat set to the track" test "$(prop LoopStatus)" = 's "Track"'
playerctl -p cdaudio play
until_t 5                                 # track 1 ended at about t = 4
check "the track played again" test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "1"
check "from its start" awk -v p="$(playerctl -p cdaudio position)" 'BEGIN {exit !(p < 2.5)}'
playerctl -p cdaudio loop Playlist
playerctl -p cdaudio next
playerctl -p cdaudio next                 # track 3, to the disc's end at about t = 8
until_t 9
check "the disc played again" test "$(playerctl -p cdaudio metadata xesam:trackNumber)" = "1"
check "the disc plays on" test "$(playerctl -p cdaudio status)" = "Playing"
busctl --user set-property "$dest" "$path" "$player" LoopStatus s Shuffle 2>"$work/e"
check "no other repeat" grep -q "None, Track or Playlist" "$work/e"
playerctl -p cdaudio loop None
until_t 12                                # the saver runs since t = 11
playerctl -p cdaudio pause
sleep 0.5
check "a control during the saver acts" test "$(playerctl -p cdaudio status)" = "Paused"
wait "$short"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
