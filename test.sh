#!/usr/bin/env bash
# Builds glassmag and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
jobs=$(nproc)
# ccache where the machine has it (a second run rebuilds little).
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# One house style: every C++ file as .clang-format has it.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
# A room's internal/ headers are included by that room alone (HACKING.md).
git grep -n -E '#include "[^"]+/internal/' -- '*.cpp' '*.h' | while IFS=: read -r file line text; do
  room=$(sed -E 's|.*#include "([^"]+)/internal/.*|\1|' <<<"$text")
  dir=$(dirname "$file")
  if [ "$dir" != "$room" ] && [ "$dir" != "$room/internal" ]; then
    echo "$file:$line: includes $room/internal/ from outside $room/" >&2
    exit 1
  fi
done

# Every option given in each folder, so that nothing cached leaks between them;
# warnings are errors here (and in CI), not in a user's build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLASSMAG_WERROR=ON -DGLASSMAG_BENCH=ON \
  -DGLASSMAG_WINDOW=ON -DGLASSMAG_SANITIZE=OFF -DGLASSMAG_FUZZ=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
# Songs written elsewhere, for the player's tests (skipped if they cannot be
# fetched); the optimised run only: each plays whole.
if scripts/fetch-test-songs.sh build/test-songs >/dev/null; then
  GLASSMAG_SONGS=$PWD/build/test-songs ctest --test-dir build --output-on-failure -j "$jobs"
else
  ctest --test-dir build --output-on-failure -j "$jobs"
fi

# The web page: built with emscripten, then in headless Chromium its frames are
# compared with the native build's, and its sound and keys are checked.
web/build.sh
/usr/bin/python3 tests/web/page_test.py build-web/site build/bin/glassmag
# The page for every reader: axe-core's WCAG A and AA rules, the accessibility
# tree against --print-texts, the text view, offline (tests/web/a11y_test.py).
/usr/bin/python3 tests/web/a11y_test.py build-web/site build/bin/glassmag build-axe/node_modules/axe-core/axe.min.js
node tests/web/worklet_test.js
node tests/web/text_view_test.js

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGLASSMAG_SANITIZE=ON -DGLASSMAG_BENCH=OFF \
  -DGLASSMAG_WERROR=ON -DGLASSMAG_WINDOW=ON -DGLASSMAG_FUZZ=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Outside input never crashes: a short libFuzzer run per target (clang only).
if command -v clang++ >/dev/null; then
  scripts/fuzz.sh all 30
  # The fuzz build is clang's and has no SDL: glassmag --headless builds there too.
  cmake -S . -B build-fuzz -DGLASSMAG_WERROR=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target glassmag
  build-fuzz/bin/glassmag --headless --no-card --frames 10 >/dev/null 2>&1 || [ $? = 124 ]
fi
echo "all tests passed"
