#!/usr/bin/env bash
# Builds the magazine's web page into build-web/site/: index.html, glassmag.js
# and glassmag.wasm, to be served by any static web server.
# Usage: web/build.sh [--assets DIR]
#   --assets DIR  the site runs that asset set, in the form it is given
#                 (editable or raw: the make panel on the site edits it as
#                 it is); checked first by the native program, which is
#                 built for that.
set -euo pipefail
cd "$(dirname "$0")/.."
assets=
while [ $# -gt 0 ]; do
  case "$1" in
    --assets) [ $# -ge 2 ] || { echo "web/build.sh: --assets needs a folder" >&2; exit 2; }; assets=$2; shift 2 ;;
    *) echo "usage: web/build.sh [--assets DIR]" >&2; exit 2 ;;
  esac
done
if [ -n "$assets" ] && [ ! -d "$assets" ]; then
  echo "web/build.sh: --assets $assets: not a folder" >&2
  exit 2
fi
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

meta=
if [ -n "$assets" ]; then
  scripts/deps.sh run
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLASSMAG_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$out/native" --target glassmag
  "$out/native/bin/glassmag" --check-assets "$assets"
  python3 - "$assets" "$site/assets.zip" <<'PY'
import os, sys, zipfile
folder, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not name.startswith("."):
            z.write(path, name)
PY
  meta='<meta name="glassmag-assets" content="assets.zip">'
fi

# The magazine's own font as the export writes it, offered by the make panel
# (with the example sets' fonts) for the code pages its characters are in:
# from build/, which the test command builds first, else built here.
native=build/bin/glassmag
if [ ! -x "$native" ]; then
  scripts/deps.sh run
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLASSMAG_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$out/native" --target glassmag
  native=$out/native/bin/glassmag
fi
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
"$native" --export-assets "$own/set" >/dev/null

# The page's own scripts go inside it: the page is one file, beside the module's two.
python3 - web "$site/index.html" "$meta" "$own/set" <<'PY'
import sys
web, out, meta, own = sys.argv[1:]
html = open(f"{web}/index.html", encoding="utf-8").read()
def inline(marker, replacement):
    global html
    assert html.count(marker) == 1, marker
    html = html.replace(marker, replacement)
def code(name):
    text = open(f"{web}/{name}", encoding="utf-8").read()
    assert "</script" not in text
    return text
inline("<!-- worklet -->", '<script type="text/plain" id="worklet-source">\n' + code("audio_worklet.js") + "</script>")
# The run's worker: its pacing and its own part; the page adds glassmag.js before them.
inline("<!-- run worker -->", '<script type="text/plain" id="run-worker-source">\n' + code("frame_pacing.js") +
       code("run_worker.js") + "</script>")
# The magazine's own font and the example sets' fonts, each offered by the
# make panel for the code pages that hold all its characters.
def example_fonts():
    import base64, glob, json, os, re
    fonts = []
    for folder in [own + "/"] + sorted(glob.glob("examples/*/")):
        ini = open(folder + "magazine.ini", encoding="utf-8").read()
        section, found = "", {}
        for line in ini.splitlines():
            header = re.match(r"\s*\[([^\]]+)\]", line)
            if header:
                section = header[1].strip()
            pair = re.match(r"\s*(code_page|characters)\s*=\s*(.*?)\s*$", line)
            if pair and section == "font":
                found[pair[1]] = pair[2]
        chars = found.get("characters", "")
        assert len(chars) >= 2 and chars[0] == chars[-1] == '"', folder
        chars = chars[1:-1]
        def holds(page):
            try:
                return len(chars.encode(f"cp{page}")) == 58
            except UnicodeEncodeError:
                return False
        pages = [page for page in ("437", "737", "850", "852", "866") if holds(page)]
        assert pages, folder
        png = base64.b64encode(open(folder + "font.png", "rb").read()).decode()
        fonts.append({"name": "" if folder == own + "/" else os.path.basename(folder.rstrip("/")),
                      "pages": pages, "characters": chars, "png": png})
    return json.dumps(fonts, ensure_ascii=False)
for name in ("set_sources.js", "set_journal.js", "set_store.js", "edit_turn.js", "zip_write.js", "keyboard.js",
             "example_fonts.js", "make_panel.js", "text_layer.js", "text_view.js", "offline.js",
             "frame_pacing.js", "run_in_worker.js"):
    text = code(name)
    if name == "example_fonts.js":
        assert text.count("[/* example fonts */]") == 1
        text = text.replace("[/* example fonts */]", example_fonts())
    inline(f'<script src="{name}"></script>', "<script>\n" + text + "</script>")
inline("<!-- assets -->", meta)
open(out, "w", encoding="utf-8").write(html)
PY

# Installable and offline: the manifest, the title's icons that the native
# install cuts (from build/, which the test command builds first, else built
# here), and the service worker stamped with the site's version.
icons=build/desktop/icons
if [ ! -f "$icons/512x512/glassmag.png" ] || [ ! -f "$icons/192x192/glassmag.png" ]; then
  scripts/deps.sh run
  cmake -S . -B "$out/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLASSMAG_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$out/native" --target icons
  icons=$out/native/desktop/icons
fi
for size in 192 512; do cp "$icons/${size}x${size}/glassmag.png" "$site/glassmag-$size.png"; done
cp web/manifest.webmanifest "$site/"
version=$(cat "$site"/* | sha256sum | cut -c1-16)
sed "s/@VERSION@/$version/" web/service_worker.js >"$site/service_worker.js"
total=0
for f in "$site"/*; do total=$((total + $(gzip -9 -c "$f" | wc -c))); done
echo "web page in $site: $(ls "$site" | tr '\n' ' ')($total bytes gzipped)"
