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
node tests/web/worklet_test.js

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLASSMAG_SANITIZE=ON -DGLASSMAG_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Outside input never crashes: a short libFuzzer run per target (clang only).
if command -v clang++ >/dev/null; then
  scripts/fuzz.sh all 30
fi
echo "all tests passed"
