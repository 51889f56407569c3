#!/usr/bin/env bash
# The terminal presenter under tmux: the panel, keys, the banner after Q, the terminal
# given back after SIGTERM, and the processor left alone while idle.
set -u
bin="$1"
sock="cdaudio-test-$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-terminal.XXXXXX")
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }
t() { tmux -L "$sock" "$@"; }
cleanup() {
  t kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wait_for() {  # wait_for TEXT: until the pane shows it (10 s at most)
  for _ in $(seq 100); do t capture-pane -p -t S | grep -qF -- "$1" && return 0; sleep 0.1; done
  return 1
}

t new-session -d -s S -x 80 -y 30 "env -u DISPLAY -u WAYLAND_DISPLAY $bin --verbose 2>$work/err; echo EXIT=\$?; sleep 30"
check "panel shows" wait_for "P : Play"
check "readout shows" wait_for "Vol - 48:25"
t send-keys -t S s
check "status after S" wait_for "Stopped"
pid=$(pgrep -f "^$bin --verbose" | head -1)
# The scheduler's own count of the time run, all threads, in nanoseconds (the 100 Hz
# tick counts of /proc/PID/stat over-count a program that wakes in step with the tick).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%.0f", t }'; }
before=$(cpu_ns "$pid"); sleep 5; after=$(cpu_ns "$pid")
share=$(( (after - before) / 5000000 ))
echo "terminal idle CPU: $((share / 10)).$((share % 10))% of one core"
check "idle under 15% of a core" test "$share" -lt 150
t send-keys -t S q
check "banner after Q" wait_for "CD Tunevox For DOS 1.0"
check "exit code 0" wait_for "EXIT=0"
grep -o '[0-9]* keyboard polls in [0-9.]* s' "$work/err" | awk '{printf "terminal readout refresh: %.0f passes a second\n", $1/$5}'
t kill-server
sock="$sock-again"  # a fresh server: the first one may still be going away

# SIGTERM: the terminal comes back in its cooked mode.
t new-session -d -s S -x 80 -y 30 "env -u DISPLAY -u WAYLAND_DISPLAY $bin; stty -a | grep -o -- '-\?icanon' | head -1; echo DONE; sleep 30"
check "second start" wait_for "P : Play"
pkill -TERM -f "^$bin\$"
sleep 0.5
check "terminal restored after SIGTERM" wait_for "DONE"
check "canonical mode is back" bash -c "tmux -L $sock capture-pane -p -t S | grep -qx icanon"

t kill-server

# SIGINT and SIGHUP (a dropped connection) give the terminal back as well.
for sig in INT HUP; do
  sock="cdaudio-test-$$-$sig"
  t new-session -d -s S -x 80 -y 30 "env -u DISPLAY -u WAYLAND_DISPLAY $bin; stty -a | grep -o -- '-\\?icanon' | head -1; echo DONE; sleep 30"
  check "start for SIG$sig" wait_for "P : Play"
  pkill -$sig -f "^$bin\$"
  check "terminal restored after SIG$sig" wait_for "DONE"
  check "canonical mode is back after SIG$sig" bash -c "tmux -L $sock capture-pane -p -t S | grep -qx icanon"
  t kill-server
done

# The terminal's title says what plays (OSC 2), an escape sequence in a title shown inert.
. "$(dirname "$0")/make_wav.sh"
make_wav "$work/one.wav" 44100 2 441000
make_wav "$work/two.wav" 48000 2 480000
printf '#EXTINF:10,Band - Opening\none.wav\n#EXTINF:10,Song\033]2;evil\007\ntwo.wav\n' >"$work/list.m3u"
sock="cdaudio-test-$$-title"
t new-session -d -s S -x 80 -y 30 "env -u DISPLAY -u WAYLAND_DISPLAY $bin --disc $work/list.m3u --audio none; echo DONE; sleep 30"
check "start with a playlist" wait_for "P : Play"
title() { t display -p -t S '#{pane_title}'; }
t send-keys -t S p
sleep 0.5
check "the title names track 1" test "$(title)" = "CD Tunevox - 1. Opening - Band"
t send-keys -t S n
sleep 0.5
check "the title names track 2, its escape inert" test "$(title)" = "$(printf 'CD Tunevox - 2. Song\xEF\xBF\xBD]2;evil\xEF\xBF\xBD')"
title
t send-keys -t S q
check "ends" wait_for "DONE"
t kill-server

# Ctrl+Z gives the terminal back as on exit (main screen, cursor, title, cooked mode);
# `fg` takes it again, draws the panel at once, and keys work without Enter.
sock="$sock-stop"
t new-session -d -s S -x 80 -y 30 "bash --norc --noprofile"
t send-keys -t S "PS1='sh> '; printf '\\033]2;before\\033\\\\'; env -u DISPLAY -u WAYLAND_DISPLAY $bin --audio none" Enter
check "start under a shell" wait_for "P : Play"
t send-keys -t S C-z
check "Ctrl+Z stops the player" wait_for "Stopped"
pane() { t display -p -t S "$1"; }
check "stopped: the main screen" test "$(pane '#{alternate_on}')" = "0"
check "stopped: the cursor shows" test "$(pane '#{cursor_flag}')" = "1"
t send-keys -t S "stty -a | grep -o -- '-\\?icanon' | head -1" Enter
sleep 0.5
check "stopped: canonical mode" bash -c "tmux -L $sock capture-pane -p -t S | grep -qx icanon"
t send-keys -t S clear Enter
sleep 0.3
t send-keys -t S fg Enter
check "fg: the panel is drawn at once" wait_for "P : Play"
check "fg: the alternate screen" test "$(pane '#{alternate_on}')" = "1"
check "fg: the cursor hidden" test "$(pane '#{cursor_flag}')" = "0"
t send-keys -t S p
check "fg: a key acts without Enter" wait_for "Playing"
t send-keys -t S q
check "fg: Q ends it" wait_for "CD Tunevox For DOS 1.0"
t kill-server

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
