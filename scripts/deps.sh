#!/usr/bin/env bash
# Installs the Debian packages glassmag needs, or says which to install.
# Usage: scripts/deps.sh run|test|web
set -euo pipefail
build_pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev libcli11-dev libpng-dev libsoxr-dev libsndfile1-dev help2man)
test_pkgs=(libgtest-dev libbenchmark-dev netpbm openmpt123 xmp sox xvfb xauth xdotool clang libclang-rt-14-dev desktop-file-utils man-db)
web_pkgs=(emscripten python3 libstb-dev)  # web/build.sh
build_pkgs+=(libavformat-dev libavcodec-dev libswscale-dev)  # --video
test_pkgs+=(ffmpeg)  # ffprobe checks the videos
test_pkgs+=("${web_pkgs[@]}" chromium python3-websocket)  # the web page in a browser
want=("${build_pkgs[@]}")
[ "${1:-run}" = test ] && want+=("${test_pkgs[@]}")
[ "${1:-run}" = web ] && want+=("${web_pkgs[@]}")
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The accessibility test's engine: axe-core from the npm registry, one pinned
# version, into build-axe/ (tests/web/a11y_test.py loads it from there).
axe_version=4.11.1
axe_core() {
  [ "${1:-run}" = test ] || return 0
  cd "$(dirname "$0")/.."
  local have=build-axe/node_modules/axe-core/package.json
  [ -f "$have" ] && grep -q "\"version\": \"$axe_version\"" "$have" && return 0
  command -v npm >/dev/null || { echo "glassmag's tests need npm for axe-core: apt-get install -y npm" >&2; return 1; }
  npm install --prefix build-axe --no-save --no-audit --no-fund "axe-core@$axe_version" >/dev/null
}
if [ ${#missing[@]} -eq 0 ]; then
  axe_core "${1:-run}"
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
  axe_core "${1:-run}"
else
  echo "glassmag needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
