#!/usr/bin/env bash
# Makes the README's pictures with the headless mode: the panel while the demo disc
# plays, and the screen saver. Usage: scripts/screenshots.sh PATH/TO/cdaudio OUTDIR
set -euo pipefail
bin="$1"
out="$2"
printf 'key p\nwait 83.5\nkey n\nwait 4.2\npoll\nshot %s\nkey space\npoll 4\nshot %s\nkey x\nkey q\n' \
  "$out/panel.png" "$out/saver.png" | "$bin" --display headless --script - >/dev/null
