#!/usr/bin/env bash
# The player's icon is its own box: the screen saver's first frame, rendered through the
# headless mode, cropped to the box, made square on a clear background and scaled to the
# hicolor theme's sizes. Usage: make-icon.sh PATH/TO/cdaudio OUTDIR
# (writes OUTDIR/NxN/apps/cdaudio.png; packaging/icons holds what it made). SIZES names
# other sizes: the page's icons are SIZES="192 512" (host/web/page/icon-N.png).
set -euo pipefail
bin="$1"
out="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'key space\npoll\nshot %s\n' "$work/frame.png" | "$bin" --display headless --script - >/dev/null
# Below the caption, the box alone: trimmed to its pixels, black made clear, a margin of
# a sixteenth around it, square.
convert "$work/frame.png" -crop 320x184+0+16 +repage -trim +repage -transparent black "$work/trim.png"
side=$(identify -format '%[fx:max(w,h)+10]' "$work/trim.png")
convert "$work/trim.png" -background none -gravity center -extent "${side}x${side}" "$work/box.png"
for size in ${SIZES:-16 22 24 32 48 64 128 256}; do
  mkdir -p "$out/${size}x${size}/apps"
  # Upscaled pixel for pixel, as the VGA drew it; downscaled smoothly.
  convert "$work/box.png" -filter "$([ "$size" -ge 64 ] && echo point || echo box)" -resize "${size}x${size}" \
    -define png:exclude-chunks=date,time -strip "$out/${size}x${size}/apps/cdaudio.png"
done
