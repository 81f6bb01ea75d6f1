#!/usr/bin/env bash
# Times the magazine's sound and emulation against other players, side by
# side in one hyperfine run, and prints the ratios of the medians.
#
#   bench/compare.sh [BUILD_DIR [BEFORE_BUILD_DIR]]    (default: build)
#
# With a second build directory (an older commit built the same way), its
# player and magazine run in the same rounds, and the before/after ratios are
# printed too.
#
# - glassmag-player, xmp and openmpt123 render the magazine's song to WAV at
#   44,100 Hz for 77 s (the first section and a little);
# - the headless magazine: the reader typing text 1 with music for 10,000
#   frames (166.7 emulated seconds), without output and with --wav.
# Medians are of user + system CPU time, which is what the goals are about and
# what stays meaningful on a busy machine; wall-clock medians are printed too.
# Needs hyperfine, xmp, openmpt123, python3 and /usr/bin/time.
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
before=${2:-}
names=()
cmds=()
# Adds the player and the magazine of build $1, their names ending in $2,
# their files in $3.
add_build() {
  local player=$1/bin/glassmag-player magazine=$1/bin/glassmag out=$work/$3
  mkdir -p "$out"
  [ -x "$player" ] && [ -x "$magazine" ] || { echo "compare.sh: build $1 first (glassmag, glassmag-player)" >&2; exit 2; }
  # Older players wrote 44,100 Hz WAV files with --wav only.
  if "$player" --help | grep -q -- --rate; then
    names+=("glassmag-player$2"); cmds+=("$player -q -o $out/g.wav --rate $rate --seconds $seconds $song")
  else
    names+=("glassmag-player$2"); cmds+=("$player --wav $out/g.wav --seconds $seconds $song")
  fi
  names+=("magazine$2" "magazine-wav$2")
  cmds+=("$magazine --headless --date 2026-06-01 --keys 400:1 --frames $frames"
         "$magazine --headless --date 2026-06-01 --keys 400:1 --frames $frames --wav $out/m.wav")
}
add_build "$build" "" after
names+=(xmp openmpt123)
cmds+=("xmp -q -d wav -o $work/x.wav -f $rate -t $seconds $song"
       "openmpt123 -q --batch --force --no-float --samplerate $rate --end-time $seconds -o $work/o.wav $song")
[ -n "$before" ] && add_build "$before" " (before)" before
args=()
for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
# Wall-clock times, side by side. The magazine stops at the frame limit with
# exit code 124 on purpose, hence -i.
hyperfine --runs "$runs" --warmup 2 -N -i --export-json "$work/times.json" "${args[@]}" >"$work/hyperfine.txt" 2>&1

# CPU time and peak memory per run from the kernel's accounting of each
# child, the commands taken in turn so that all see the same machine.
python3 - "$work/times.json" "$runs" "${names[@]}" -- "${cmds[@]}" <<'PY'
import json, os, shlex, statistics, subprocess, sys
walls = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
runs = int(sys.argv[2])
rest = sys.argv[3:]
split = rest.index("--")
names, cmds = rest[:split], rest[split + 1:]
cpu = {n: [] for n in names}
rss = {n: 0 for n in names}
for _ in range(runs):
    for n, c in zip(names, cmds):
        child = subprocess.Popen(shlex.split(c), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(child.pid, 0)
        cpu[n].append(usage.ru_utime + usage.ru_stime)
# Peak memory from one more run each under /usr/bin/time: a child of this
# script would report the script's own size as its peak.
for n, c in zip(names, cmds):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + shlex.split(c), stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    rss[n] = int(done.stderr.strip().splitlines()[-1])
med = {n: statistics.median(v) for n, v in cpu.items()}
print(f"{'command':27} {'CPU median s':>13} {'wall median s':>14} {'peak RSS MB':>12}   ({runs} runs each)")
for n in names:
    print(f"{n:27} {med[n]:13.3f} {walls.get(n, float('nan')):14.3f} {rss[n] / 1024:12.1f}")
emulated = 166.701  # what glassmag prints as emulated_s for these frames
for tag in ["", " (before)"]:
    if "glassmag-player" + tag not in med:
        continue
    print()
    print(f"player{tag} / xmp        (CPU): {med['glassmag-player' + tag] / med['xmp']:.2f}")
    print(f"player{tag} / openmpt123 (CPU): {med['glassmag-player' + tag] / med['openmpt123']:.2f}")
    print(f"magazine{tag}, no output: {emulated / med['magazine' + tag]:.0f}x real time")
    print(f"magazine{tag} with --wav: {emulated / med['magazine-wav' + tag]:.0f}x real time")
if "glassmag-player (before)" in med:
    print()
    for n in ["glassmag-player", "magazine", "magazine-wav"]:
        print(f"{n}: before / after (CPU) {med[n + ' (before)'] / med[n]:.2f}x")
PY
