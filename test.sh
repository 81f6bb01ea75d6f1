#!/usr/bin/env bash
# Builds glassmag and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The web page: built with emscripten, then in headless Chromium its frames are
# compared with the native build's, and its sound and keys are checked.
web/build.sh
/usr/bin/python3 tests/web/page_test.py build-web/site build/host/glassmag

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLASSMAG_SANITIZE=ON -DGLASSMAG_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Outside input never crashes: a short libFuzzer run per target (clang only).
if command -v clang++ >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLASSMAG_SANITIZE=ON \
    -DGLASSMAG_FUZZ=ON -DGLASSMAG_BENCH=OFF -DGLASSMAG_WINDOW=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target title_picture_fuzz key_script_fuzz
  seeds=$(mktemp -d)
  cp assets/data/title.pcx "$seeds/"
  fuzz() {  # target, seconds, corpus directories (new inputs go to the first)
    local log; log=$(mktemp)
    if ! "build-fuzz/fuzz/$1" -max_total_time="$2" -max_len=30000 "${@:3}" >"$log" 2>&1; then
      cat "$log"; echo "fuzzing $1 found a fault" >&2; exit 1
    fi
    tail -n 1 "$log"; rm -f "$log"
  }
  fuzz title_picture_fuzz 20 "$seeds" fuzz/corpus/title_picture
  fuzz key_script_fuzz 10 "$(mktemp -d)" fuzz/corpus/key_script
  rm -rf "$seeds"
fi
echo "all tests passed"
