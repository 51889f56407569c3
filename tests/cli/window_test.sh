#!/usr/bin/env bash
# The window presenter under Xvfb: keys sent with xdotool reach the program, the window's
# picture equals the headless screenshot, ESC runs the shell and comes back, and the
# processor is left alone while idle.
set -u
bin="$1"
work=$(mktemp -d)
failures=0
passes=0
check() { local n="$1"; shift; if "$@"; then passes=$((passes + 1)); else echo "FAIL: $n"; failures=$((failures + 1)); fi; }
trap 'rm -rf "$work"' EXIT

# The headless picture of the same state.
printf 'key s\npoll\nshot %s\n' "$work/headless.png" | "$bin" --display headless --script - >/dev/null

cat >"$work/inside.sh" <<INSIDE
set -u
printf '#!/bin/sh\necho shell-ran >>"$work/shell.log"\n' >"$work/comspec"; chmod +x "$work/comspec"
# Under LeakSanitizer the window's process is not checked for leaks: the X11 and GL
# libraries it loads keep allocations that are reported without a symbol once SDL has
# unloaded them. The program's own code is leak-checked by every other test.
# Waits until the program started last says its window is ready (in the file \$1) and
# sets pid and wid.
window_up() {
  pid=\$!
  for _ in \$(seq 100); do grep -q "window ready" "\$1" 2>/dev/null && break; sleep 0.1; done
  wid=\$(xdotool search --sync --onlyvisible --pid \$pid | head -1)
  sleep 0.5
}
ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0" COMSPEC="$work/comspec" "$bin" --verbose >"$work/out" 2>"$work/err" </dev/null &
window_up "$work/err"
xdotool key --window \$wid s
sleep 0.5
import -window \$wid "$work/window.png"
# The scheduler's own count of the time run, all threads, in nanoseconds (the 100 Hz
# tick counts of /proc/PID/stat over-count a program that wakes in step with the tick).
cpu_ns() { cat /proc/\$1/task/*/schedstat | awk '{ t += \$1 } END { printf "%.0f", t }'; }
before=\$(cpu_ns \$pid); sleep 5; after=\$(cpu_ns \$pid)
echo \$(( (after - before) / 5000000 )) >"$work/idle"
xdotool key --window \$wid Escape
sleep 1
xdotool key --window \$wid Up
xdotool key --window \$wid p
sleep 0.5
import -window \$wid "$work/after-shell.png"
xdotool key --window \$wid q
wait \$pid
echo \$? >"$work/code"

# The DOS prompt inside the window: no COMSPEC, so the host's shell stands in.
env -u COMSPEC SHELL=/bin/sh ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0" "$bin" --verbose >"$work/out2" 2>&1 </dev/null &
window_up "$work/out2"
xdotool key --window \$wid Escape
sleep 1
xdotool type --window \$wid 'echo hello-\$((6*7))'
xdotool key --window \$wid Return
sleep 1
import -window \$wid "$work/prompt.png"
xdotool type --window \$wid 'exit'
xdotool key --window \$wid Return
sleep 1
import -window \$wid "$work/after-prompt.png"
xdotool key --window \$wid q
wait \$pid
echo \$? >"$work/code2"
INSIDE
# The window's title says what plays: a playlist whose second title holds an escape
# sequence, shown inert.
. "$(dirname "$0")/make_wav.sh"
make_wav "$work/one.wav" 44100 2 441000
make_wav "$work/two.wav" 48000 2 480000
printf '#EXTINF:10,Band - Opening\none.wav\n#EXTINF:10,Song\033]2;evil\007\ntwo.wav\n' >"$work/list.m3u"
cat >>"$work/inside.sh" <<INSIDE
ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0" "$bin" --disc "$work/list.m3u" --audio none --verbose >"$work/out3" 2>&1 </dev/null &
window_up "$work/out3"
xprop -id \$wid WM_CLASS _NET_WM_ICON 2>/dev/null | head -c 200 >"$work/xprop"
xdotool getwindowname \$wid >"$work/titles"
xdotool key --window \$wid p
sleep 0.5
xdotool getwindowname \$wid >>"$work/titles"
xdotool key --window \$wid n
sleep 0.5
xdotool getwindowname \$wid >>"$work/titles"
xdotool key --window \$wid s
sleep 0.5
xdotool getwindowname \$wid >>"$work/titles"
xdotool key --window \$wid q
wait \$pid
INSIDE
timeout 60 xvfb-run -a -s '-screen 0 1024x768x24' bash "$work/inside.sh"

# Twice the picture's size: while a play runs only the rows that change are sent to the
# window; after three seconds of that the window equals its whole redraw (an unmap and a
# map expose it).
cat >"$work/scaled.sh" <<INSIDE
ASAN_OPTIONS="\${ASAN_OPTIONS:-}:detect_leaks=0" "$bin" --audio none --verbose >/dev/null 2>"$work/err5" </dev/null &
pid=\$!
for _ in \$(seq 100); do grep -q "window ready" "$work/err5" 2>/dev/null && break; sleep 0.1; done
wid=\$(xdotool search --sync --onlyvisible --pid \$pid | head -1)
sleep 0.5
import -window \$wid "$work/scaled-start.png"
xdotool key --window \$wid p
sleep 3.3
xdotool key --window \$wid a
sleep 0.5
import -window \$wid "$work/scaled-parts.png"
xdotool windowunmap --sync \$wid
xdotool windowmap --sync \$wid
sleep 0.5
import -window \$wid "$work/scaled-whole.png"
xdotool key --window \$wid q
wait \$pid
INSIDE
timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/scaled.sh"

check "window exits 0 after Q" test "$(cat "$work/code" 2>/dev/null)" = "0"
diff=$(compare -metric AE "$work/window.png" "$work/headless.png" null: 2>&1)
check "window picture equals the headless picture (differing pixels: $diff)" test "$diff" = "0"
check "ESC ran COMSPEC" grep -q shell-ran "$work/shell.log"
check "twice the size: 1280 x 960" test "$(identify -format %wx%h "$work/scaled-parts.png" 2>&1)" = "1280x960"
diff=$(compare -metric AE "$work/scaled-start.png" "$work/scaled-parts.png" null: 2>&1)
check "twice the size: the readout moved ($diff pixels)" test "$diff" -gt 0
diff=$(compare -metric AE "$work/scaled-parts.png" "$work/scaled-whole.png" null: 2>&1)
check "twice the size: the rows sent are the whole redraw (differing pixels: $diff)" test "$diff" = "0"
# After the shell the panel is back and P played: the status line shows Playing in green.
green=$(convert "$work/after-shell.png" -crop 136x16+264+304 +repage txt:- | grep -c '#55FF55')
check "panel back after the shell, Playing in green ($green pixels)" test "$green" -gt 50
"$PNGTEXT" "$work/prompt.png" 25 >"$work/prompt.txt"
check "the prompt shows in the window" grep -q "^Type Exit To Return To CD Tunevox For DOS" "$work/prompt.txt"
check "a command's output shows in the window" grep -qx "hello-42" "$work/prompt.txt"
"$PNGTEXT" "$work/after-prompt.png" 30 >"$work/after-prompt.txt"
check "exit brings the panel back" grep -q "P : Play" "$work/after-prompt.txt"
check "the status line is empty after the prompt" test "$(sed -n 20p "$work/after-prompt.txt")" = ""
check "prompt run exits 0" test "$(cat "$work/code2" 2>/dev/null)" = "0"
printf 'CD Tunevox\nCD Tunevox - 1. Opening - Band\nCD Tunevox - 2. Song\xEF\xBF\xBD]2;evil\xEF\xBF\xBD\nCD Tunevox\n' >"$work/titles-expected"
check "the window's title follows the play, escapes inert" cmp -s "$work/titles" "$work/titles-expected"
check "the window's class names the desktop entry" grep -q 'WM_CLASS(STRING) = "cdaudio", "cdaudio"' "$work/xprop"
check "the window shows the player's icon" grep -q "Icon (64 x 64)" "$work/xprop"
cat "$work/titles"
share=$(cat "$work/idle")
echo "window idle CPU: $((share / 10)).$((share % 10))% of one core"
check "window idle under 20% of a core" test "$share" -lt 200
grep -o '[0-9]* keyboard polls in [0-9.]* s' "$work/err" | awk '{printf "window readout refresh: %.0f passes a second\n", $1/$5}'

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
