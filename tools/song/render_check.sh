#!/bin/sh
# Renders every section of the song with openmpt123 and xmp and prints the
# length, peak and RMS level of each rendering (needs openmpt123, xmp, sox).
#   tools/song/render_check.sh [song.s3m] [output dir]
set -eu
song=${1:-$(dirname "$0")/../../assets/data/song.s3m}
out=${2:-${TMPDIR:-/tmp}/song_render}
mkdir -p "$out"
cp "$song" "$out/song.s3m"
section=0
for start in 0 10 25 34; do
  section=$((section + 1))
  rm -f "$out/song.s3m.wav"
  openmpt123 --quiet --render --no-float --subsong $((section - 1)) "$out/song.s3m" >/dev/null
  mv "$out/song.s3m.wav" "$out/openmpt_$section.wav"
  xmp --quiet -s "$start" -o "$out/xmp_$section.wav" "$out/song.s3m" >/dev/null
  for player in openmpt xmp; do
    wav="$out/${player}_$section.wav"
    sox "$wav" -n stat 2>&1 | awk -v p="$player" -v s="$section" '
      /^Length/ {len=$3} /^Maximum amplitude/ {mx=$3} /^Minimum amplitude/ {mn=$3} /^RMS +amplitude/ {rms=$3}
      END {pk = (mx > -mn) ? mx : -mn; printf "section %d %-8s %7.2f s  peak %.3f (%.1f dBFS)  rms %.3f (%.1f dBFS)\n", s, p, len, pk, 20*log(pk)/log(10), rms, 20*log(rms)/log(10)}'
  done
done
