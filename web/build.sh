#!/usr/bin/env bash
# Builds the magazine's web page into build-web/site/: index.html, glassmag.js
# and glassmag.wasm, to be served by any static web server.
# Usage: web/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh web
# Debian's emscripten finds its JavaScript tools (acorn, terser) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
out=build-web
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
emcmake cmake -S . -B "$out/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS=-fexceptions -DCMAKE_EXE_LINKER_FLAGS=-fexceptions >/dev/null
cmake --build "$out/wasm" --target glassmag

site=$out/site
rm -rf "$site"
mkdir -p "$site"
cp "$out/wasm/web/glassmag.js" "$out/wasm/web/glassmag.wasm" "$site/"
# The audio worklet goes inside the page, so the site stays three files.
python3 - web/index.html web/audio_worklet.js "$site/index.html" <<'PY'
import sys
page, worklet, out = sys.argv[1:]
html = open(page, encoding="utf-8").read()
code = open(worklet, encoding="utf-8").read()
assert "</script" not in code
marker = "<!-- worklet -->"
assert html.count(marker) == 1
html = html.replace(marker, '<script type="text/plain" id="worklet-source">\n' + code + "</script>")
open(out, "w", encoding="utf-8").write(html)
PY
total=0
for f in "$site"/*; do total=$((total + $(gzip -9 -c "$f" | wc -c))); done
echo "web page in $site: $(ls "$site" | tr '\n' ' ')($total bytes gzipped)"
