#!/usr/bin/env bash
# Times the player and the magazine against other players, side by side in
# one sitting, and prints the medians of the rounds' ratios.
#
#   bench/compare.sh [BUILD_DIR [BEFORE_BUILD_DIR]]    (default: build)
#
# With a second build directory (an older commit built the same way), its
# player and magazine run in the same rounds, and the before/after ratios are
# printed too.
#
# - glassmag-player, xmp and openmpt123 render the magazine's song to WAV for
#   77 s (the first section and a little) at 44,100, 48,000 and 96,000 Hz
#   (xmp renders nothing above 48,000 Hz: at 96,000 Hz the player is compared
#   with xmp at 48,000 Hz). The player runs twice at each rate: as this host
#   runs it, and with the resampler's AVX loop forced
#   (GLASSMAG_RESAMPLER_PATH=avx), the path of a host without AVX-512;
# - short renders, where starting and ending count: 5 s and 1 s of the song
#   at 48,000 Hz;
# - the headless magazine: the reader typing text 1 with music for 10,000
#   frames (166.7 emulated seconds), without output and with --wav
#   (MAGAZINE=0 leaves it out).
# The commands run in turn, round after round, so that all see the same
# machine; times are user + system CPU time, which is what the goals are
# about and what stays meaningful on a busy machine. A ratio is the median of
# the rounds' ratios (the machine's speed moves between rounds, both commands
# of a round alike). RUNS=N rounds (default 15); HYPERFINE=1 adds
# hyperfine's wall-clock medians.
# Needs xmp, openmpt123, python3 and /usr/bin/time (and hyperfine for HYPERFINE=1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
before=${2:-}
song=$here/assets/data/song.s3m
seconds=77
rates=(44100 48000 96000)
frames=10000
runs=${RUNS:-15}
magazine=${MAGAZINE:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tools=(xmp openmpt123 python3)
[ "${HYPERFINE:-0}" = 1 ] && tools+=(hyperfine)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 2; }
done
names=()
cmds=()
add() { names+=("$1"); cmds+=("$2"); }

xmp_cmd() { echo "xmp -q -d wav -o $work/x.wav -f $1 -t $2 $song"; }
mpt_cmd() { echo "openmpt123 -q --batch --force --no-float --samplerate $1 --end-time $2 -o $work/o.wav $song"; }

# The player and the magazine of build $1, their names ending in $2, their
# files in $3; $4 = 1 adds the forced AVX path.
add_build() {
  local player=$1/bin/glassmag-player mag=$1/bin/glassmag out=$work/$3 rate
  mkdir -p "$out"
  [ -x "$player" ] || { echo "compare.sh: build $1 first (glassmag-player)" >&2; exit 2; }
  if ! "$player" --help | grep -q -- --rate; then
    # Older players wrote 44,100 Hz WAV files with --wav only.
    add "player 44100$2" "$player --wav $out/g.wav --seconds $seconds $song"
  else
    for rate in "${rates[@]}"; do
      add "player $rate$2" "$player -q -o $out/g.wav --rate $rate --seconds $seconds $song"
      [ "$4" = 1 ] && add "player $rate avx$2" \
        "env GLASSMAG_RESAMPLER_PATH=avx $player -q -o $out/g.wav --rate $rate --seconds $seconds $song"
    done
    add "player 5s$2" "$player -q -o $out/g.wav --rate 48000 --seconds 5 $song"
    add "player 1s$2" "$player -q -o $out/g.wav --rate 48000 --seconds 1 $song"
  fi
  # A build given for "before" may hold the player only.
  if [ "$magazine" = 1 ] && { [ -x "$mag" ] || [ "$3" = after ]; }; then
    [ -x "$mag" ] || { echo "compare.sh: build $1 first (glassmag)" >&2; exit 2; }
    add "magazine$2" "$mag --headless --date 2026-06-01 --keys 400:1 --frames $frames"
    add "magazine-wav$2" "$mag --headless --date 2026-06-01 --keys 400:1 --frames $frames --wav $out/m.wav"
  fi
}
add_build "$build" "" after 1
for rate in 44100 48000; do
  add "xmp $rate" "$(xmp_cmd $rate $seconds)"
done
for rate in "${rates[@]}"; do
  add "openmpt123 $rate" "$(mpt_cmd $rate $seconds)"
done
add "xmp 5s" "$(xmp_cmd 48000 5)"
add "xmp 1s" "$(xmp_cmd 48000 1)"
add "openmpt123 5s" "$(mpt_cmd 48000 5)"
add "openmpt123 1s" "$(mpt_cmd 48000 1)"
# The before build's AVX loop too, where its player can be told to take it.
if [ -n "$before" ]; then
  before_avx=0
  grep -q GLASSMAG_RESAMPLER_PATH "$before/bin/glassmag-player" && before_avx=1
  add_build "$before" " (before)" before "$before_avx"
fi

if [ "${HYPERFINE:-0}" = 1 ]; then
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  # The magazine stops at the frame limit with exit code 124 on purpose, hence -i.
  hyperfine --runs "$runs" --warmup 2 -N -i --export-json "$work/times.json" "${args[@]}" >"$work/hyperfine.txt" 2>&1
else
  echo '{"results": []}' >"$work/times.json"
fi

# CPU time per run from the kernel's accounting of each child.
python3 - "$work/times.json" "$runs" "${names[@]}" -- "${cmds[@]}" <<'PY'
import json, os, shlex, statistics, subprocess, sys
walls = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
runs = int(sys.argv[2])
rest = sys.argv[3:]
split = rest.index("--")
names, cmds = rest[:split], rest[split + 1:]
cpu = {n: [] for n in names}
rss = {n: 0 for n in names}
for n, c in zip(names, cmds):  # one warm-up each: the page cache, the table of phases
    subprocess.run(shlex.split(c), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
def quartiles(v):
    v = sorted(v)
    return v[len(v) // 4], v[(3 * len(v)) // 4]
print(f"{'command':26} {'CPU median ms':>14} {'middle half ms':>16} {'wall median ms':>15} {'peak RSS MB':>12}"
      f"   ({runs} rounds)")
for n in names:
    lo, hi = quartiles(cpu[n])
    wall = f"{walls[n] * 1000:15.1f}" if n in walls else f"{'-':>15}"
    print(f"{n:26} {med[n] * 1000:14.1f} {lo * 1000:7.1f} to {hi * 1000:5.1f} {wall} {rss[n] / 1024:12.1f}")
# Each round's ratio, then their median: the machine's speed moves from
# minute to minute and moves both commands of a round alike.
def ratio(a, b):
    if a not in med or b not in med:
        return "-"
    return f"{statistics.median(x / y for x, y in zip(cpu[a], cpu[b])):.2f}"
print()
print(f"{'player / other (CPU)':26} {'xmp':>6} {'openmpt123':>11}   (medians of the rounds' ratios)")
for tag in ["", " (before)"]:
    for rate in ["44100", "48000", "96000"]:
        for path in ["", " avx"]:
            n = f"player {rate}{path}{tag}"
            if n in med:
                xmp = f"xmp {rate}" if rate != "96000" else "xmp 48000"
                note = "  (xmp at 48000)" if rate == "96000" else ""
                print(f"{n:26} {ratio(n, xmp):>6} {ratio(n, 'openmpt123 ' + rate):>11}{note}")
    for short in ["5s", "1s"]:
        n = f"player {short}{tag}"
        if n in med:
            print(f"{n:26} {ratio(n, 'xmp ' + short):>6} {ratio(n, 'openmpt123 ' + short):>11}")
emulated = 166.701  # what glassmag prints as emulated_s for these frames
for tag in ["", " (before)"]:
    if "magazine" + tag in med:
        print(f"magazine{tag}, no output: {emulated / med['magazine' + tag]:.0f}x real time")
        print(f"magazine{tag} with --wav: {emulated / med['magazine-wav' + tag]:.0f}x real time")
if any(n.endswith(" (before)") for n in names):
    print()
    for n in names:
        if n + " (before)" in med:
            print(f"{n}: before / after (CPU) {ratio(n + ' (before)', n)}x")
PY
