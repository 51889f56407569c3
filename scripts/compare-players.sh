#!/usr/bin/env bash
# Plays the same music in cdaudio and in mpv for the same time, in a window under Xvfb and
# in a terminal under tmux, as a FLAC, an MP3 and an AAC file, several runs each, and
# prints each one's share of a core and its resident memory (medians of the runs) and the
# ratios; then cdaudio's idle share headless, in the window and in the terminal. mpv is
# installed by this script only (never by make test).
# Usage: scripts/compare-players.sh [CDAUDIO] [SECONDS] [RUNS]
set -euo pipefail
bin=$(realpath "${1:-build/cdaudio}")
seconds=${2:-10}
runs=${3:-5}
"$(dirname "$0")/install-deps.sh" --only mpv flac ffmpeg xvfb xdotool tmux
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-compare.XXXXXX")
trap 'tmux -L cmp-$$ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The music: two minutes of the demo disc, recorded by the headless mode, as a FLAC (the
# flac tool), an MP3 (LAME, VBR) and an AAC in MP4 (FFmpeg's encoder), as people have them.
printf 'key p\nwait 120\nkey s\n' | "$bin" --display headless --script - --audio "$work/rip.wav" >/dev/null
flac -s -f -o "$work/rip.flac" "$work/rip.wav"
ffmpeg -nostdin -loglevel error -y -i "$work/rip.wav" -c:a libmp3lame -q:a 2 "$work/rip.mp3"
ffmpeg -nostdin -loglevel error -y -i "$work/rip.wav" -c:a aac -b:a 192k "$work/rip.m4a"
formats=(flac mp3 m4a)
: >"$work/results"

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

# In the window: cdaudio idle (the first run only), then playing FILE; then mpv playing it.
cat >"$work/window.sh" <<INSIDE
set -u
cd "$work"
file=\$1
SDL_AUDIODRIVER=dummy "$bin" --disc "\$file" --verbose >out 2>err </dev/null &
pid=\$!
for _ in \$(seq 100); do grep -q "window ready" err 2>/dev/null && break; sleep 0.1; done
wid=\$(xdotool search --sync --onlyvisible --pid \$pid | head -1)
sleep 3  # idle from here: the sound device is closed after two seconds with nothing to play
$(declare -f measure)
seconds=$seconds
[ "\$2" = 1flac ] && echo "cdaudio-window-idle \$(measure \$pid)" >>results
xdotool key --window \$wid p
sleep 1
echo "cdaudio-window-\${file#rip.} \$(measure \$pid)" >>results
xdotool key --window \$wid q
wait \$pid
mpv --no-config --ao=null --vo=x11 --force-window=immediate --really-quiet "\$file" </dev/null &
pid=\$!
sleep 2
echo "mpv-window-\${file#rip.} \$(measure \$pid)" >>results
kill \$pid; wait \$pid 2>/dev/null || true
INSIDE

t() { tmux -L "cmp-$$" "$@"; }
# A command in a fresh tmux server, 80x30; the pid of the process it runs ($2: its pattern).
in_tmux() {
  t kill-server 2>/dev/null || true
  sleep 1  # a server just killed may still hold its socket
  for _ in 1 2 3; do
    t new-session -d -s S -x 80 -y 30 "cd $work; $1; sleep 600" && break
    sleep 1
  done
  sleep 2
  pgrep -f "$2" | head -1
}

for run in $(seq "$runs"); do
  for f in "${formats[@]}"; do
    # xvfb-run now and then fails to start its server when another has just gone: try again.
    for try in 1 2 3; do
      lines=$(wc -l <"$work/results")
      xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/window.sh" "rip.$f" "$run$f" && [ "$(wc -l <"$work/results")" -gt "$lines" ] && break
      echo "the X server did not start (try $try); again" >&2
      sleep 3
    done
    pid=$(in_tmux "SDL_AUDIODRIVER=dummy env -u DISPLAY $bin --display terminal --disc rip.$f" "^$bin --display terminal --disc rip.$f")
    sleep 2
    [ "$run$f" = 1flac ] && echo "cdaudio-terminal-idle $(measure "$pid")" >>"$work/results"
    t send-keys -t S p
    sleep 1
    echo "cdaudio-terminal-$f $(measure "$pid")" >>"$work/results"
    t send-keys -t S q
    pid=$(in_tmux "mpv --no-config --ao=null --no-video rip.$f" "^mpv --no-config --ao=null --no-video rip.$f")
    echo "mpv-terminal-$f $(measure "$pid")" >>"$work/results"
    t kill-server
  done
done

printf 'poll 100000000\n' >"$work/idle.txt"
"$bin" --display headless --clock real --script "$work/idle.txt" >/dev/null &
pid=$!
sleep 1
echo "cdaudio-headless-idle $(measure $pid)" >>"$work/results"
kill $pid
wait $pid 2>/dev/null || true

# The medians of the runs, and the ratios of the medians.
awk -v s="$seconds" -v runs="$runs" '
  function median(key,   n, i, j, v, t) {
    n = split(all[key], v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j] + 0 < v[j - 1] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { all[$1] = all[$1] " " $2; rss[$1] = $3 > rss[$1] ? $3 : rss[$1]; seen[$1] = 1 }
  END {
    printf "%s seconds each, medians of %s runs; a 2-minute file (mpv: --ao=null; cdaudio: SDL dummy audio)\n\n", s, runs
    printf "| what | share of a core | resident memory |\n| --- | --- | --- |\n"
    n = split("flac mp3 m4a", f, " ")
    for (i = 1; i <= n; i++) for (d = 1; d <= 2; d++) {
      display = d == 1 ? "window" : "terminal"
      for (p = 1; p <= 2; p++) {
        key = (p == 1 ? "cdaudio" : "mpv") "-" display "-" f[i]
        if (key in seen) printf "| %s | %.2f %% | %s MB |\n", key, median(key), rss[key]
      }
    }
    split("cdaudio-window-idle cdaudio-terminal-idle cdaudio-headless-idle", k, " ")
    for (i = 1; i <= 3; i++) if (k[i] in seen) printf "| %s | %.2f %% | %s MB |\n", k[i], median(k[i]), rss[k[i]]
    printf "\n"
    for (i = 1; i <= n; i++) for (d = 1; d <= 2; d++) {
      display = d == 1 ? "window" : "terminal"
      a = "cdaudio-" display "-" f[i]; b = "mpv-" display "-" f[i]
      if ((a in seen) && (b in seen) && median(b) > 0) printf "%s, %s, cdaudio / mpv: %.2f\n", f[i], display, median(a) / median(b)
    }
  }' "$work/results"
