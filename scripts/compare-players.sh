#!/usr/bin/env bash
# Renders S3M songs with glassmag-player, openmpt123 and xmp, each once
# through, at 48 kHz, and compares them (scripts/compare_players.py): start
# time, length, level, DC, clipping and how closely the loudness envelopes
# follow openmpt123's. Writes a table on standard output, and the envelopes
# of the songs named in PLOT (file names) to DIR/envelope-NAME.dat.
#
# Usage: scripts/compare-players.sh DIR SONG...
#   e.g. scripts/fetch-test-songs.sh && scripts/compare-players.sh build/compare build/test-songs/*/*.s3m
# Needs: openmpt123, xmp, sox, python3-numpy (Debian packages).
set -euo pipefail
player=${PLAYER:-build/bin/glassmag-player}
out=$1
shift
mkdir -p "$out"
for song in "$@"; do
  name=$(basename "$song" .s3m)
  "$player" -q -o "$out/$name.glassmag.wav" "$song" || echo "glassmag-player refused $song" >&2
  openmpt123 -q --batch --force --samplerate 48000 -o "$out/$name.openmpt.wav" "$song" >/dev/null 2>&1 </dev/null ||
    echo "openmpt123 failed on $song" >&2
  xmp -q -f 48000 -o "$out/$name.xmp.wav" "$song" >/dev/null 2>&1 </dev/null || echo "xmp failed on $song" >&2
  for p in glassmag openmpt xmp; do
    [ -f "$out/$name.$p.wav" ] && sox "$out/$name.$p.wav" -t raw -r 48000 -e signed -b 16 -c 2 "$out/$name.$p.raw"
  done
done
/usr/bin/python3 "$(dirname "$0")/compare_players.py" "$out" "$@"
