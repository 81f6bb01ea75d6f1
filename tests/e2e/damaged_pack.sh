#!/usr/bin/env bash
# A packed magazine damaged the ways files get damaged: cut short at many
# places (in its program, 1 to 7 bytes into its set, in its files, by one
# byte), a byte changed in its program, its header, its set or its end, bytes
# added. Every command, --version and --help included, says it is damaged and
# ends with 1, and the stock magazine never runs. Whole, it runs, and the
# program without a set runs as always.
set -euo pipefail
glassmag=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/own"
printf 'our own issue\n' >"$work/own/text2.txt"
"$glassmag" --assets "$work/own" --pack "$work/packed" 2>/dev/null
program=$(stat -c %s "$glassmag")
size=$(stat -c %s "$work/packed")
failed=0

# Runs the file `$2` with each of the arguments after it; each must refuse.
expect_damaged() {
  local name=$1 file=$2 args out rc
  shift 2
  for args in "$@"; do
    set +e
    # shellcheck disable=SC2086  # the arguments split as written
    out=$("$file" $args 2>&1 </dev/null)
    rc=$?
    set -e
    if [ "$rc" -ne 1 ] || ! grep -q '^glassmag: this packed magazine is damaged: .*; pack it again$' <<<"$out" ||
      grep -q 'frames=\|^glassmag [0-9]' <<<"$out"; then
      echo "FAIL: $name, with '$args': exit $rc: $out"
      failed=1
    fi
  done
}

flip() {  # FILE OFFSET: one bit of that byte changed
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  # shellcheck disable=SC2059  # the octal escape is the point
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

damaged=$work/damaged
case_named() {  # NAME COMMAND: a fresh copy of the packed file, damaged by COMMAND
  cp "$work/packed" "$damaged"
  eval "$2"
  expect_damaged "$1" "$damaged" "--headless --no-card --frames 5" "--version"
}

for k in 1 2 3 4 5 6 7 20 43 44 100; do
  case_named "cut $k bytes into the set" "truncate -s $((program + k)) \$damaged"
done
for n in 1 5 16 17 300; do
  case_named "cut by $n bytes" "truncate -s $((size - n)) \$damaged"
done
case_named "cut inside the program's section table" "truncate -s $((program - 1)) \$damaged"
case_named "one byte added" "printf x >>\$damaged"
case_named "a set appended twice" "tail -c $((size - program)) $work/packed >>\$damaged"
# Three flips where the program's code and constants are: in two functions
# and a message that run only after the check (a flip in what runs before
# main, relocations or static constructors, strikes before any check can).
text_offset() {  # SYMBOL: its byte in the file
  local address section_address section_offset
  address=$(nm -C --defined-only "$glassmag" | awk -v s="$1" '$2 == "T" && index($0, s) { print $1; exit }')
  read -r section_address section_offset < <(readelf -SW "$glassmag" | awk '$2 == ".text" { print $4, $5 }')
  echo $((0x$address - 0x$section_address + 0x$section_offset + 8))
}
report_at=$(text_offset "glassmag::program::PrintReport(")
command_at=$(text_offset "glassmag::program::RunAssetCommand(")
message_at=$(($(grep -obaF "the set cannot be used" "$glassmag" | head -n 1 | cut -d: -f1) + 2))
case_named "three flips in the program's code and constants" \
  "flip \$damaged $report_at; flip \$damaged $command_at; flip \$damaged $message_at"
case_named "the program's section table moved" "flip \$damaged 40"
for at in 0 8 12 16 24 28 36 40 50 $((size - program - 20)); do
  case_named "a byte $at bytes into the set" "flip \$damaged $((program + at))"
done
case_named "the end's length" "flip \$damaged $((size - 16))"
case_named "the end's mark" "flip \$damaged $((size - 1))"

# Every command of a damaged one: nothing but the word that it is damaged.
cp "$work/packed" "$damaged"
truncate -s $((program + 3)) "$damaged"
expect_damaged "cut 3 bytes into the set" "$damaged" "--help" "--check-assets $work/own" \
  "--export-assets $work/export" "--assets $work/own --headless --frames 5" "--watch"
[ ! -e "$work/export" ] || { echo "FAIL: a damaged packed magazine exported"; failed=1; }

# Whole, and without a set: as always.
"$work/packed" --version | grep -q '^packed magazine: the set "own", ' || { echo "FAIL: whole --version"; failed=1; }
if "$glassmag" --version | grep -q 'packed'; then echo "FAIL: the plain program calls itself packed"; failed=1; fi
"$glassmag" --headless --no-card --frames 5 >/dev/null 2>&1 || [ $? = 124 ] || { echo "FAIL: plain run"; failed=1; }
exit $failed
