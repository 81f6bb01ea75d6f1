#!/usr/bin/env bash
# Times the magazine's sound and emulation against other players, side by
# side in one hyperfine run, and prints the ratios of the medians.
#
#   bench/compare.sh [BUILD_DIR]        (default: build)
#
# - glassmag-player, xmp and openmpt123 render the magazine's song to WAV at
#   44,100 Hz for 77 s (the first section and a little);
# - the headless magazine: the reader typing text 1 with music for 10,000
#   frames (166.7 emulated seconds), without output and with --wav.
# Medians are of user + system CPU time, which is what the goals are about and
# what stays meaningful on a busy machine; wall-clock medians are printed too.
# Needs hyperfine, xmp, openmpt123 and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
song=$here/assets/data/song.s3m
seconds=77
rate=44100
frames=10000
runs=${RUNS:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in hyperfine xmp openmpt123 python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 2; }
done
player=$build/host/glassmag-player
magazine=$build/host/glassmag
[ -x "$player" ] && [ -x "$magazine" ] || { echo "compare.sh: build $build first (glassmag, glassmag-player)" >&2; exit 2; }

# Older players wrote 44,100 Hz WAV files with --wav only.
if "$player" --help | grep -q -- --rate; then
  player_cmd="$player -q -o $work/g.wav --rate $rate --seconds $seconds $song"
else
  player_cmd="$player --wav $work/g.wav --seconds $seconds $song"
fi
names=(glassmag-player xmp openmpt123 magazine magazine-wav)
cmds=(
  "$player_cmd"
  "xmp -q -d wav -o $work/x.wav -f $rate -t $seconds $song"
  "openmpt123 -q --batch --force --no-float --samplerate $rate --end-time $seconds -o $work/o.wav $song"
  "$magazine --headless --date 2026-06-01 --keys 400:1 --frames $frames"
  "$magazine --headless --date 2026-06-01 --keys 400:1 --frames $frames --wav $work/m.wav"
)
args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
# Wall-clock times, side by side. The magazine stops at the frame limit with
# exit code 124 on purpose, hence -i.
hyperfine --runs "$runs" --warmup 2 -N -i --export-json "$work/times.json" "${args[@]}" >"$work/hyperfine.txt" 2>&1

# CPU time per run from the kernel's accounting of each child, the commands
# taken in turn so that all see the same machine.
python3 - "$work/times.json" "$runs" "${names[@]}" -- "${cmds[@]}" <<'PY'
import json, resource, shlex, statistics, subprocess, sys
walls = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
runs = int(sys.argv[2])
rest = sys.argv[3:]
split = rest.index("--")
names, cmds = rest[:split], rest[split + 1:]
cpu = {n: [] for n in names}
for _ in range(runs):
    for n, c in zip(names, cmds):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(shlex.split(c), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[n].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
med = {n: statistics.median(v) for n, v in cpu.items()}
print(f"{'command':16} {'CPU median s':>13} {'wall median s':>14}   ({runs} runs each)")
for n in names:
    print(f"{n:16} {med[n]:13.3f} {walls.get(n, float('nan')):14.3f}")
emulated = 166.701  # what glassmag prints as emulated_s for these frames
print()
print(f"player / xmp        (CPU): {med['glassmag-player'] / med['xmp']:.2f}")
print(f"player / openmpt123 (CPU): {med['glassmag-player'] / med['openmpt123']:.2f}")
print(f"magazine, no output: {emulated / med['magazine']:.0f}x real time")
print(f"magazine with --wav: {emulated / med['magazine-wav']:.0f}x real time")
PY
