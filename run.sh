#!/usr/bin/env bash
# Builds glassmag and opens it in a window. Extra arguments go to glassmag
# (try --help, or --headless).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLASSMAG_BENCH=OFF >/dev/null
cmake --build build --target glassmag
exec build/host/glassmag "$@"
