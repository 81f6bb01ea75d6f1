#!/usr/bin/env bash
# --video: a short run recorded as .mkv and as .mp4 has one H.264 stream of
# 1440 x 1080 and one AAC stream at 48 kHz and lasts as long as the emulated
# run; the MP4 shows that each mode keeps its frame rate (text mode 70 Hz, the
# title 60 Hz). A name
# that says no video format is refused with exit code 2.
set -u
glassmag=$1
command -v ffprobe >/dev/null || { echo "ffprobe missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

for ext in mkv mp4; do
  video=$work/run.$ext
  "$glassmag" --headless --date 2026-06-01 --frames 300 --video "$video" >/dev/null 2>"$work/err"
  rc=$?
  [ $rc = 124 ] || fail "$ext: exit code $rc: $(cat "$work/err")"
  emulated=$(sed -n 's/.*emulated_s=\([0-9.]*\).*/\1/p' "$work/err")
  streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,sample_rate -of csv=p=0 "$video")
  echo "$streams" | grep -qx "h264,video,1440,1080" || fail "$ext: no 1440 x 1080 H.264 stream: $streams"
  echo "$streams" | grep -qx "aac,audio,48000" || fail "$ext: no 48 kHz AAC stream: $streams"
  [ "$(echo "$streams" | wc -l)" = 2 ] || fail "$ext: streams: $streams"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
  # Within 30 ms: the audio encoder's last block and the container's rounding.
  awk -v d="$duration" -v e="$emulated" 'BEGIN { exit !(d - e < 0.03 && e - d < 0.03) }' ||
    fail "$ext: lasts $duration s, the run $emulated s"
  # Frame lengths in ms: 60 Hz (the title) and 70 Hz (text mode). Matroska
  # keeps whole milliseconds, so this is checked in the MP4.
  [ $ext = mp4 ] || continue
  rates=$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$video" | sort -n |
          awk 'NR > 1 { printf "%.1f\n", ($1 - p) * 1000 } { p = $1 }' | sort | uniq -c | sort -rn | awk '$1 > 20 { print $2 }' | sort)
  [ "$(echo $rates)" = "14.3 16.7" ] || fail "$ext: frame lengths $(echo $rates) ms, wanted 14.3 (70 Hz) and 16.7 (60 Hz)"
done

out=$("$glassmag" --headless --frames 5 --video "$work/run.xyz" 2>&1 >/dev/null)
rc=$?
[ $rc = 2 ] || fail "an unknown video name: exit code $rc"
echo "$out" | grep -q "run.xyz: .*\.mkv or \.mp4" || fail "an unknown video name: $out"
