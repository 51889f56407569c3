# Sourced by the shell tests: make_wav FILE RATE CHANNELS FRAMES writes a 16-bit WAV of
# FRAMES sample frames of a quiet square wave, so that a test needs no audio tool.
le() {  # le VALUE BYTES: VALUE little-endian in BYTES bytes
  local v=$1 n=$2 i
  for ((i = 0; i < n; i++)); do printf "\\$(printf '%03o' $(((v >> (8 * i)) & 255)))"; done
}
make_wav() {
  local file=$1 rate=$2 channels=$3 frames=$4
  local bytes=$((frames * channels * 2))
  {
    printf 'RIFF'; le $((36 + bytes)) 4; printf 'WAVEfmt '; le 16 4; le 1 2; le "$channels" 2
    le "$rate" 4; le $((rate * channels * 2)) 4; le $((channels * 2)) 2; le 16 2; printf 'data'; le "$bytes" 4
    head -c "$bytes" /dev/zero | tr '\0' '\020'
  } >"$file"
}
