#!/usr/bin/env bash
# Recordings that survive any ending: a real-clock recording is ended by SIGKILL, SIGTERM
# and SIGINT at random moments. Every file must be a whole WAV file (header sizes match
# the data, whole sample frames) holding, in order, the frames played from the start at
# least until one second before the end (plus a small allowance for start-up).
# Usage: kill_test.sh CDAUDIO WAVCHECK [RUNS_PER_SIGNAL]
set -u
bin=$1
wavcheck=$2
runs=${3:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/cdaudio-kill.XXXXXX")
trap 'rm -rf "$work"' EXIT
set -m  # job control: background runs keep SIGINT, as from a terminal
"$wavcheck" disc "$work" 60 || exit 1
printf 'key p\npoll 100000000\n' > "$work/script"

passes=0
failures=0
for sig in KILL TERM INT; do
  valid=0
  for ((i = 1; i <= runs; i++)); do
    out="$work/$sig-$i.wav"
    # Between 1.0 and 3.0 seconds into the play.
    delay=$(printf '1.%03d' $((RANDOM % 1000)))
    [ $((RANDOM % 2)) -eq 0 ] && delay=$(printf '2.%03d' $((RANDOM % 1000)))
    start=$(date +%s.%N)
    "$bin" --display headless --clock real --disc "$work/disc.cue" --audio "$out" --script "$work/script" \
      >/dev/null 2>"$work/err" &
    pid=$!
    sleep "$delay"
    end=$(date +%s.%N)
    kill -"$sig" "$pid"
    # A run that does not end within five seconds of the signal has failed.
    for ((w = 0; w < 50; w++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { echo "FAIL: $sig did not end the run"; kill -KILL "$pid"; }
    wait "$pid"
    code=$?
    kept=$("$wavcheck" check "$out")
    status=$?
    elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    # SIGTERM and SIGINT end as the signal would: exit status 128 + its number.
    want=$((128 + $(kill -l "$sig")))
    enough=$(awk -v k="${kept#invalid*}" -v e="$elapsed" 'BEGIN { print (k + 0 >= e - 1.0 - 0.2) ? 1 : 0 }')
    if [ $status -eq 0 ] && [ "$enough" = 1 ] && [ "$code" -eq "$want" ]; then
      valid=$((valid + 1))
    else
      echo "FAIL: $sig after ${elapsed}s: exit $code (want $want), $kept"
      cat "$work/err"
    fi
    echo "$sig run $i: killed after ${elapsed}s, file holds ${kept}s, exit $code"
  done
  echo "$sig: $valid of $runs files valid"
  if [ $valid -eq "$runs" ]; then passes=$((passes + 1)); else failures=$((failures + 1)); fi
done
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
