#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer, the code under test instrumented) and runs them.
#
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS]     (default: all, 30 s each)
#        scripts/fuzz.sh list
#
# New inputs the fuzzer finds go to build-fuzz/corpus/TARGET and are kept
# between runs; the committed seeds in fuzz/corpus/TARGET are only read.
# A crash, a hang or a leak fails the run and leaves its input in
# build-fuzz/findings/; replay it with build-fuzz/fuzz/TARGET_fuzz FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(title_picture picture_rix key_script song s3m_check png_import text_import settings asset_set asset_dir packed_set
  web_png_read font_sheet zip_read)
which=${1:-all}
seconds=${2:-30}

if [ "$which" = list ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
if [ "$which" != all ]; then
  found=0
  for t in "${targets[@]}"; do [ "$t" = "$which" ] && found=1; done
  if [ "$found" = 0 ]; then
    echo "fuzz.sh: no target '$which'; the targets are: ${targets[*]}" >&2
    exit 2
  fi
  targets=("$which")
fi

# Options per target. The song target skips the leak check after each new
# input: it scans the whole emulated PC each time, which halves the runs a
# second; leaks are the unit tests' business under AddressSanitizer.
options() {
  case "$1" in
    title_picture) echo "-max_len=4096" ;;  # a whole picture fits in 3.4 KB of long runs
    picture_rix) echo "-max_len=33000" ;;
    song) echo "-max_len=4096 -detect_leaks=0" ;;
    s3m_check | png_import | asset_set | asset_dir | packed_set | web_png_read | zip_read) echo "-max_len=65536" ;;
    text_import | font_sheet) echo "-max_len=16384" ;;
    *) echo "" ;;
  esac
}
# Assets of our own that make good starting points (too big to copy into the
# committed seeds).
extra_seeds() {
  case "$1" in
    picture_rix) echo "assets/data/picture.rix" ;;
    s3m_check) echo "assets/data/song.s3m fuzz/corpus/song/*" ;;
    web_png_read) echo "fuzz/corpus/png_import/*.png" ;;
    *) echo "" ;;
  esac
}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLASSMAG_SANITIZE=ON \
  -DGLASSMAG_FUZZ=ON -DGLASSMAG_BENCH=OFF -DGLASSMAG_WINDOW=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

mkdir -p "$build/findings"
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  seeds="$build/seeds/$t"
  mkdir -p "$corpus" "$seeds"
  [ -d fuzz/corpus/"$t" ] && cp fuzz/corpus/"$t"/* "$seeds"/
  for f in $(extra_seeds "$t"); do cp "$f" "$seeds"/; done
  log="$build/findings/$t.log"
  # shellcheck disable=SC2046
  if "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t-" $(options "$t") "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "fuzz $t: ${seconds} s, $runs runs, $speed runs/s, $cov, no finding"
  else
    cat "$log"
    echo "fuzz $t: FOUND A FAULT; the input is in $build/findings/" >&2
    status=1
  fi
done
exit "$status"
