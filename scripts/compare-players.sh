#!/usr/bin/env bash
# Plays one generated CUE + FLAC rip in cdaudio and in mpv for the same time, in a window
# under Xvfb and in a terminal under tmux, and prints each one's share of a core and its
# resident memory, and the ratios; then cdaudio's idle share headless, in the window and in
# the terminal. mpv is installed by this script only (never by make test).
# Usage: scripts/compare-players.sh [CDAUDIO] [SECONDS]
set -euo pipefail
bin=$(realpath "${1:-build/cdaudio}")
seconds=${2:-15}
need=()
for p in mpv flac xvfb xdotool tmux; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing ${need[*]} for the comparison"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq && "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-compare.XXXXXX")
trap 'tmux -L cmp-$$ kill-server 2>/dev/null; rm -rf "$work"' EXIT

# The rip: two minutes of the demo disc's music, recorded by the headless mode, as FLAC
# with a CUE sheet of two tracks.
printf 'key p\nwait 120\nkey s\n' | "$bin" --display headless --script - --audio "$work/rip.wav" >/dev/null
flac -s -f -o "$work/rip.flac" "$work/rip.wav"
printf 'FILE "rip.flac" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 01:00:00\n' \
  >"$work/rip.cue"

# Share of a core (percent) of process $1 and all its threads over $seconds, and its peak
# resident memory (MB). The time is the scheduler's own count in nanoseconds: the 100 Hz
# tick counts of /proc/PID/stat over-count a program that wakes in step with the tick.
measure() {
  local pid=$1 before after
  cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ t += $1 } END { printf "%.0f", t }'; }
  before=$(cpu_ns "$pid")
  sleep "$seconds"
  after=$(cpu_ns "$pid")
  awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * (b - a) / (s * 1e9) }'
  printf ' '
  awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status"
}

cat >"$work/window.sh" <<INSIDE
set -u
cd "$work"
SDL_AUDIODRIVER=dummy "$bin" --disc rip.cue --verbose >out 2>err </dev/null &
pid=\$!
for _ in \$(seq 100); do grep -q "window ready" err 2>/dev/null && break; sleep 0.1; done
wid=\$(xdotool search --sync --onlyvisible --pid \$pid | head -1)
sleep 3  # idle from here: the sound device is closed after two seconds with nothing to play
$(declare -f measure)
seconds=$seconds
echo "cdaudio-window-idle \$(measure \$pid)" >>results
xdotool key --window \$wid p
sleep 1
echo "cdaudio-window \$(measure \$pid)" >>results
xdotool key --window \$wid q
wait \$pid
mpv --no-config --ao=null --vo=x11 --force-window=immediate --really-quiet rip.flac </dev/null &
pid=\$!
sleep 2
echo "mpv-window \$(measure \$pid)" >>results
kill \$pid; wait \$pid 2>/dev/null || true
INSIDE
# xvfb-run now and then fails to start its server when another has just gone: try again.
for try in 1 2 3; do
  rm -f "$work/results"
  xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/window.sh" && grep -q mpv-window "$work/results" && break
  echo "the X server did not start (try $try); again" >&2
  sleep 3
done

t() { tmux -L "cmp-$$" "$@"; }
t new-session -d -s S -x 80 -y 30 "cd $work; SDL_AUDIODRIVER=dummy env -u DISPLAY $bin --display terminal --disc rip.cue; sleep 60"
sleep 2
pid=$(pgrep -f "^$bin --display terminal --disc rip.cue" | head -1)
sleep 2
echo "cdaudio-terminal-idle $(measure "$pid")" >>"$work/results"
t send-keys -t S p
sleep 1
echo "cdaudio-terminal $(measure "$pid")" >>"$work/results"
t send-keys -t S q
sleep 1
t kill-server
t new-session -d -s S -x 80 -y 30 "cd $work; mpv --no-config --ao=null --no-video rip.flac; sleep 60"
sleep 2
pid=$(pgrep -f "^mpv --no-config --ao=null --no-video rip.flac" | head -1)
echo "mpv-terminal $(measure "$pid")" >>"$work/results"
t kill-server

printf 'poll 100000000\n' >"$work/idle.txt"
"$bin" --display headless --clock real --script "$work/idle.txt" >/dev/null &
pid=$!
sleep 1
echo "cdaudio-headless-idle $(measure $pid)" >>"$work/results"
kill $pid
wait $pid 2>/dev/null || true

awk -v s="$seconds" '
  { cpu[$1] = $2; rss[$1] = $3 }
  END {
    printf "%s seconds each, one 2-minute CUE + FLAC rip (mpv: --ao=null; cdaudio: SDL dummy audio)\n\n", s
    printf "| what | share of a core | resident memory |\n| --- | --- | --- |\n"
    n = split("cdaudio-window mpv-window cdaudio-terminal mpv-terminal cdaudio-window-idle cdaudio-terminal-idle cdaudio-headless-idle", k, " ")
    for (i = 1; i <= n; i++) if (k[i] in cpu) printf "| %s | %s %% | %s MB |\n", k[i], cpu[k[i]], rss[k[i]]
    printf "\n"
    if (cpu["mpv-window"] > 0) printf "window while playing, cdaudio / mpv: %.2f\n", cpu["cdaudio-window"] / cpu["mpv-window"]
    if (cpu["mpv-terminal"] > 0) printf "terminal while playing, cdaudio / mpv: %.2f\n", cpu["cdaudio-terminal"] / cpu["mpv-terminal"]
  }' "$work/results"
