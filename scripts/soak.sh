#!/usr/bin/env bash
# The soak run: the magazine headless for an emulated hour with keys pressed at
# random from a seed, twice with the same seed. Passes when both runs hold up
# on their own (music never silent for 2 s once it has started, peak memory
# under 64 MB, the program still running at the end) and agree on every
# frame and every sample (per-minute hashes, and the WAV files byte for byte).
#
# Usage: scripts/soak.sh [SEED] [MINUTES]     (default: seed 1, 60 minutes)
# The two runs go side by side; each takes about 5 minutes of CPU per
# emulated hour. Reports and WAV files are left in build/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-1}
minutes=${2:-60}

scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target glassmag-soak
soak=build/tests/soak/glassmag-soak
out=build/soak
mkdir -p "$out"

pids=()
for run in a b; do
  "$soak" --seed "$seed" --minutes "$minutes" --report "$out/$run.txt" --wav "$out/$run.wav" >"$out/$run.log" 2>&1 &
  pids+=($!)
done
status=0
for i in 0 1; do
  wait "${pids[$i]}" || status=1
done
for run in a b; do
  echo "run $run: $(grep "^emulated" "$out/$run.log" || echo "no summary")"
  grep FAIL "$out/$run.log" || true
done
if ! cmp -s "$out/a.txt" "$out/b.txt"; then
  echo "FAIL: the two runs' frames or sound differ:"
  diff "$out/a.txt" "$out/b.txt" | head -n 5
  status=1
elif ! cmp -s "$out/a.wav" "$out/b.wav"; then
  echo "FAIL: the two runs' WAV files differ"
  status=1
else
  echo "both runs alike: $(tail -n 1 "$out/a.txt"); WAV $(sha256sum "$out/a.wav" | cut -c1-16)…, $(stat -c %s "$out/a.wav") bytes"
fi
[ "$status" = 0 ] && echo "soak passed" || echo "soak FAILED"
exit "$status"
