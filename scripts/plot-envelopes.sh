#!/usr/bin/env bash
# Plots the loudness (one point a second) that compare-players.sh wrote for two songs,
# the three players on top of each other, to a PNG.
# Usage: scripts/plot-envelopes.sh DIR SONG1 SONG2 OUT.png [SECONDS]   (SONG: file name without .s3m)
# Needs: gnuplot (Debian: gnuplot-nox).
set -euo pipefail
dir=$1 first=$2 second=$3 png=$4 seconds=${5:-90}
gnuplot <<GNUPLOT
set terminal pngcairo size 1000,640 font ",10"
set output "$png"
set multiplot layout 2,1
set xrange [0:$seconds]
set yrange [-35:-5]
set ylabel "RMS over 1 s, dBFS"
set grid
set key bottom right
do for [song in "$first $second"] {
  set title song.".s3m"
  if (song eq "$second") { set xlabel "seconds from the first sound" }
  plot "$dir/loudness-".song.".dat" using 1:3 with lines lw 3 lc rgb "#aaaaaa" title "openmpt123", \
       "" using 1:4 with lines lw 1 dt 2 lc rgb "#2060c0" title "xmp", \
       "" using 1:2 with lines lw 2 lc rgb "#d0312d" title "glassmag-player"
}
unset multiplot
GNUPLOT
