#!/usr/bin/env bash
# Every output as a user meets it: what is at the name survives a bad song,
# a pipe gets a WAV players read, a FIFO with no reader ends with a message
# (and Ctrl+C ends the wait), a stop keeps what was recorded and says so, a
# killed run's temporary is cleaned by the next one and never listed as a
# set file, and export says what it wrote or why not.
set -u
glassmag=$1
player=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# The player with a song it cannot play leaves the name as it was.
printf 'keep' >keep.wav
printf 'not a song' >bad.s3m
mkfifo fifo
ln -s /dev/null null
for song in bad.s3m missing.s3m; do
  for out in keep.wav fifo null; do
    "$player" -q -o "$out" "$song" 2>err.txt &
    pid=$!
    [ "$out" = fifo ] && timeout 5 cat fifo >/dev/null &
    wait "$pid"
    rc=$?
    [ "$rc" = 2 ] || fail "player -o $out $song: exit $rc"
  done
done
[ "$(cat keep.wav)" = keep ] || fail "keep.wav changed"
[ -p fifo ] || fail "the FIFO is gone"
[ "$(readlink null)" = /dev/null ] || fail "the link to /dev/null changed"

# A pipe: the WAV's sizes say "unknown", as streaming tools write them, and
# the run is a success.
"$glassmag" --headless --frames 700 --keys 100:1 --wav /dev/stdout 2>err.txt | cat >piped.wav
rc=${PIPESTATUS[0]}
[ "$rc" = 124 ] || fail "--wav /dev/stdout | cat: exit $rc: $(cat err.txt)"
header=$(head -c 44 piped.wav | od -An -tx1 | tr -d ' \n')
case $header in
  52494646ffffffff57415645*64617461ffffffff) ;;
  *) fail "--wav to a pipe: header $header" ;;
esac
[ "$(stat -c %s piped.wav)" -gt 2000000 ] || fail "--wav to a pipe: $(stat -c %s piped.wav) bytes"
if command -v sox >/dev/null; then
  seconds=$(sox -t wav piped.wav -n stat 2>&1 | sed -n 's/^Length (seconds): *//p')
  case $seconds in 11.5*) ;; *) fail "sox reads $seconds s from the piped WAV" ;; esac
fi

# A FIFO no one reads: a message within a second or so; Ctrl+C ends the wait.
start=$(date +%s%N)
"$glassmag" --headless --frames 100 --wav fifo 2>err.txt
rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
[ "$rc" = 2 ] && [ "$ms" -lt 3000 ] || fail "--wav to a FIFO no one reads: exit $rc after $ms ms"
grep -q "fifo: a FIFO that no program reads" err.txt || fail "FIFO message: $(cat err.txt)"
"$player" -q -o fifo --seconds 1 2>err.txt &
pid=$!
sleep 0.3
kill -INT "$pid"
wait "$pid"
rc=$?
[ "$rc" = 130 ] || fail "Ctrl+C while waiting for a FIFO's reader: exit $rc"
"$player" -q --check fifo >out.txt 2>&1
grep -q "no program writes into" out.txt || fail "--check of a FIFO no one writes: $(cat out.txt)"

# A stop during a recording keeps a whole file of what was recorded, and says so.
printf 'old' >stopped.wav
"$glassmag" --headless --realtime --wav stopped.wav 2>err.txt &
pid=$!
sleep 1.5
kill -INT "$pid"
wait "$pid"
rc=$?
[ "$rc" = 130 ] || fail "SIGINT during --wav: exit $rc"
grep -q "recording stopped by SIGINT: stopped.wav holds the first [0-9.]* s" err.txt || fail "$(cat err.txt)"
data=$(od -An -tu4 -j40 -N4 stopped.wav | tr -d ' ')
[ "$((data + 44))" = "$(stat -c %s stopped.wav)" ] || fail "stopped.wav: header says $data data bytes"

# A killed run's temporary: cleaned by the next write of that name, and not
# a set file in the meantime.
mkdir set
"$glassmag" --headless --realtime --wav set/killed.wav 2>/dev/null &
pid=$!
sleep 1
kill -KILL "$pid"
wait "$pid" 2>/dev/null
ls -A set | grep -q '^\.killed\.wav\.glassmag-' || fail "no temporary left by SIGKILL to test with"
"$glassmag" --check-assets set >out.txt 2>&1
grep -q glassmag- out.txt && fail "--check-assets lists a temporary: $(cat out.txt)"
sleep 2.1
"$glassmag" --headless --frames 10 --wav set/killed.wav 2>/dev/null
ls -A set | grep -q glassmag- && fail "the stale temporary is still there: $(ls -A set)"

# Export says what it wrote; onto a link that leads nowhere it says so.
"$glassmag" --export-assets mymag 2>err.txt || fail "export: $(cat err.txt)"
grep -q "glassmag: wrote mymag (1[0-9] files, the editable form)" err.txt || fail "export said: $(cat err.txt)"
ln -s nowhere dangling
"$glassmag" --export-assets dangling 2>err.txt && fail "export onto a dangling link worked"
grep -q 'dangling: a symbolic link to "nowhere", which leads nowhere' err.txt || fail "$(cat err.txt)"
[ "$(readlink dangling)" = nowhere ] && [ ! -e nowhere ] || fail "the dangling link changed"

exit $failed
