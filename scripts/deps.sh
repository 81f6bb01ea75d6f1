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
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "glassmag needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
