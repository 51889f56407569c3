#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from its
# committed corpus, reporting executions per second. Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
seconds="${1:-20}"
cd "$(dirname "$0")/.."
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCDAUDIO_FUZZ=ON -DCDAUDIO_WERROR=ON >/dev/null
cmake --build build-fuzz --target fuzz_macro fuzz_format fuzz_drive fuzz_script fuzz_cue fuzz_playlist fuzz_tags fuzz_decode fuzz_image >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in macro format drive script cue playlist tags decode image; do
  mkdir -p "$work/$target"
  cp tests/fuzz/corpus/$target/* "$work/$target/"
  # libcue keeps what it allocated when a sheet does not parse (once per run in the
  # player), so leaks are not checked for that target.
  leaks=1
  [ "$target" = cue ] && leaks=0
  if ! (cd "$work" && ASAN_OPTIONS="detect_leaks=$leaks" "$OLDPWD/build-fuzz/tests/fuzz/fuzz_$target" "$work/$target" \
        -max_total_time="$seconds" -detect_leaks=$leaks -print_final_stats=1 >"$work/$target.log" 2>&1); then
    echo "fuzz_$target: FAILED"; grep -E "ERROR|SUMMARY" "$work/$target.log" | head -5; status=1
  fi
  runs=$(grep -o 'number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$' | tail -1)
  rate=$(grep -o 'average_exec_per_sec: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' | tail -1)
  echo "fuzz_$target: $runs executions in ${seconds} s, $rate per second"
done
exit $status
