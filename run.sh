#!/usr/bin/env bash
# Builds glassmag and glassmag-player (Release, in build-release/) and opens
# glassmag in a window. Extra arguments go to glassmag (try --help, or
# --headless).
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
# Every option given, so that nothing cached from an earlier configure leaks in.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLASSMAG_BENCH=OFF -DGLASSMAG_TESTS=OFF \
  -DGLASSMAG_WINDOW=ON -DGLASSMAG_SANITIZE=OFF -DGLASSMAG_FUZZ=OFF -DGLASSMAG_WERROR=OFF >/dev/null
# Everything cmake --install puts in place: the programs, their man pages, the icons.
cmake --build build-release
exec build-release/bin/glassmag "$@"
