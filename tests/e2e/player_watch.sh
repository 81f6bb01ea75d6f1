#!/usr/bin/env bash
# glassmag-player --watch as a song maker uses it: with -o the file is
# written again at every save (a save by rename, one in place), always whole
# (written beside it and renamed); the --check findings that changed are
# printed; a half-written save is told and the last rendering stays until
# the file is complete; to the audio device a save plays the song again from
# the order that was playing; the song's folder is followed by its name.
# Ctrl+C ends it (130). Refusals say why.
set -u
player=$1
song=$2
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
pid=
fail() { echo "$*"; echo "--- standard error:"; cat "$work/err"; exit 1; }
# Waits up to 20 s for the Nth line matching a pattern on standard error.
wait_count() { for i in $(seq 200); do [ "$(grep -c "$1" "$work/err")" -ge "$2" ] && return 0; sleep 0.1; done; return 1; }
cd "$work"
cp "$song" song.s3m
# The same song at tempo 97, which the timer plays as 95 (--check warns of
# it), starting with its second pattern twice.
cp song.s3m slower.s3m
printf '\x61' | dd of=slower.s3m bs=1 seek=50 conv=notrunc 2>/dev/null
dd if=song.s3m of=slower.s3m bs=1 skip=97 seek=96 count=1 conv=notrunc 2>/dev/null

"$player" --watch song.s3m -o out.wav --seconds 2 2>err &
pid=$!
wait_count "wrote out.wav" 1 || fail "no first rendering"
first=$(md5sum < out.wav)
cp slower.s3m .song.s3m.new && mv .song.s3m.new song.s3m
wait_count "wrote out.wav" 2 || fail "the save by rename was not rendered"
second=$(md5sum < out.wav)
[ "$first" != "$second" ] || fail "the rendering did not change with the tempo"
grep -q "tempo 97" err || fail "the new --check finding about tempo 97 was not printed"

head -c 40 slower.s3m > song.s3m   # a save caught half-written, in place
wait_count "the song as saved now cannot be played; the last one that played stays" 1 || fail "the cut save was not told"
[ "$(md5sum < out.wav)" = "$second" ] || fail "out.wav changed after a save that cannot be played"
tail -c +41 slower.s3m >> song.s3m  # and completed
wait_count "wrote out.wav" 3 || fail "the completed save was not rendered"
[ "$(md5sum < out.wav)" = "$second" ] || fail "the completed save did not render as the same song did"
ls -a | grep -q glassmag- && fail "a temporary file was left: $(ls -a)"
kill -INT $pid; wait $pid; rc=$?
[ $rc = 130 ] || fail "exit $rc after Ctrl+C, not 130"

# To the audio device (SDL's dummy driver): a save plays it again from the order playing.
if [ "${3:-1}" = 1 ]; then
  # Its first pattern takes 7.7 s: after 9 s the second is playing.
  cp "$song" song.s3m
  SDL_AUDIODRIVER=dummy "$player" --watch song.s3m -q 2>err &
  pid=$!
  sleep 9
  cp slower.s3m .song.s3m.new && mv .song.s3m.new song.s3m
  wait_count "song.s3m saved: playing it again from order [1-9]" 1 || fail "the save did not play the song again from the order playing"
  kill -INT $pid; wait $pid; rc=$?
  [ $rc = 130 ] || fail "exit $rc after Ctrl+C, not 130"
fi

# The song's folder is followed by its name: moved away and another put in
# its place, then removed (said once; the last song stays).
mkdir tune && cp "$song" tune/song.s3m
"$player" --watch tune/song.s3m -o tune.wav --seconds 2 2>err &
pid=$!
wait_count "wrote tune.wav" 1 || fail "no first rendering of tune/song.s3m"
mv tune tune.old && mkdir tune && cp slower.s3m tune/song.s3m
wait_count "wrote tune.wav" 2 || fail "the song in the folder put in place was not rendered"
rm -rf tune
wait_count "tune is missing (moved away or removed)" 1 || fail "the missing folder was not told"
kill -INT $pid; wait $pid

for args in "--watch" "--watch a.s3m b.s3m" "--watch --check song.s3m" "--watch -o - song.s3m"; do
  "$player" $args 2>err >/dev/null; rc=$?
  [ $rc = 2 ] || fail "$args: exit $rc, not 2"
  grep -q -- "--watch" err || fail "$args: no word of --watch"
done
echo ok
