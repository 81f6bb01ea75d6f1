#!/usr/bin/env bash
# cmake --install into a fresh prefix puts the programs, their man pages, the
# desktop entry and the icons where a desktop looks for them, and each is
# valid: the man pages format without warnings, the desktop entry passes
# desktop-file-validate, each icon is a PNG of its folder's size, and the
# installed programs run.
set -u
build=$1
window=$2   # ON when the window (and so the desktop entry and icons) is built
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "$*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for program in glassmag glassmag-player; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing"
  "$prefix/bin/$program" --version | grep -q "^$program [0-9]" || fail "$program --version: $("$prefix/bin/$program" --version)"
  page=$prefix/share/man/man6/$program.6
  [ -f "$page" ] || fail "man page $program.6 missing"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $program.6 warns: $warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q -- "--version" || fail "man $program.6 lists no options"
  fi
done

[ "$window" = ON ] || exit 0
desktop=$prefix/share/applications/glassmag.desktop
[ -f "$desktop" ] || fail "glassmag.desktop missing"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
fi
grep -q "^Icon=glassmag$" "$desktop" || fail "the desktop entry names no icon glassmag"
for size in 16 22 24 32 48 64 128 192 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/glassmag.png
  [ -f "$icon" ] || fail "icon ${size}x${size} missing"
  # PNG signature, then the IHDR's width and height, big-endian.
  head=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] || fail "icon ${size}x${size} is not a PNG"
  want=$(printf '%08x%08x' "$size" "$size")
  [ "${head:32:16}" = "$want" ] || fail "icon ${size}x${size} is ${head:32:16} (hex width, height)"
done
