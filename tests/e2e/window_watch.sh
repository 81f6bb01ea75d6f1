#!/usr/bin/env bash
# --watch in the window, as a maker uses it: text 2 saved by rename starts the
# magazine again at text 2, typed from its beginning (the window's picture is
# a frame of a fresh headless run with the new text and the key 2); a broken
# save is listed on standard error, named in the title bar, and the last good
# set runs on; the next good save clears the title. The folder is followed
# by its name when another takes its place, and the title says while none has.
set -u
glassmag=$1
for tool in xvfb-run xdotool; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$glassmag" --export-assets "$work/mymag" || exit 1
cp "$work/mymag/text1.txt" "$work/text1.good"
inner=$work/inner.sh
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -u
fail() { echo "\$*"; echo "--- standard error:"; cat $work/err; kill \$pid 2>/dev/null; exit 1; }
# Waits up to 20 s (a busy machine) for a line on standard error.
wait_err() { for i in \$(seq 200); do grep -q "\$1" $work/err && return 0; sleep 0.1; done; return 1; }
wait_title() { for i in \$(seq 200); do case "\$(xdotool getwindowname \$win)" in \$1) return 0;; esac; sleep 0.1; done; return 1; }
cd $work
XDG_PICTURES_DIR=$work/pictures SDL_AUDIODRIVER=dummy "$glassmag" --assets mymag --watch --date 2026-06-01 2>$work/err &
pid=\$!
win=\$(timeout 20 xdotool search --sync --name '^glassmag' | head -n1)
[ -n "\$win" ] || fail "no window"
wait_err "watching mymag (inotify)" || fail "no word of watching"
sleep 1
printf 'THE MAKER WROTE THIS LINE JUST NOW.\nAND THIS ONE.\n' > mymag/.text2.txt.new
mv mymag/.text2.txt.new mymag/text2.txt
wait_err "starting again at text 2" || fail "the save by rename started nothing"
sleep 3
xdotool key --clearmodifiers ctrl+F5
wait_title "glassmag - saved *" || fail "no screenshot: \$(xdotool getwindowname \$win)"

printf 'caf\xc3(\n' > mymag/text1.txt   # not UTF-8
wait_title "glassmag - 1 error in mymag: the last good set runs on (the terminal lists them)" ||
  fail "title after a broken save: \$(xdotool getwindowname \$win)"
grep -q "^text1.txt:line 1, column 4: error: " $work/err || fail "the finding is not on standard error"
kill -0 \$pid || fail "the window ended after a broken save"
cp $work/text1.good mymag/text1.txt
wait_title glassmag || fail "title after the good save: \$(xdotool getwindowname \$win)"
wait_err "usable again" || fail "the good save was not told"
# The folder is followed by its name: moved away and a copy put there, then
# removed; the title says while it is missing.
mv mymag mymag.old && cp -r mymag.old mymag
printf 'IN THE COPY.\n' > mymag/text3.txt
wait_err "starting again at text 3" || fail "a save in the copy put in place started nothing"
printf 'IN THE OLD ONE.\n' > mymag.old/text1.txt
sleep 1
grep -q "starting again at text 1" $work/err && fail "an edit in the folder moved away started the magazine"
rm -rf mymag
wait_title "glassmag - mymag is missing: the last good set runs on" ||
  fail "title while the folder is missing: \$(xdotool getwindowname \$win)"
starts=\$(grep -c "starting again" $work/err)
mkdir mymag && cp mymag.old/* mymag/
for i in \$(seq 200); do [ \$(grep -c "starting again" $work/err) -gt \$starts ] && break; sleep 0.1; done
[ \$(grep -c "starting again" $work/err) -gt \$starts ] || fail "the folder made again started nothing"
wait_title glassmag || fail "title after the folder came back: \$(xdotool getwindowname \$win)"
kill -TERM \$pid; wait \$pid; rc=\$?
[ \$rc = 143 ] || fail "exit code \$rc after SIGTERM, not 143"
INNER
chmod +x "$inner"
xvfb-run -a -s "-screen 0 1024x768x24" "$inner" || exit 1
shot=$(ls "$work"/pictures/glassmag/*.png) || exit 1
# The same frames headless, from a fresh start with the new set and the key 2.
"$glassmag" --headless --assets "$work/mymag" --date 2026-06-01 --keys "2:2" --frames 1100 \
  --shots "$work/ref" --shot-frames 171-1100 >/dev/null 2>&1
for ref in "$work"/ref/*.png; do
  if cmp -s "$shot" "$ref"; then
    echo "the window showed $(basename "$ref") of a fresh start at text 2"
    exit 0
  fi
done
echo "the window's picture after the save is no frame of a fresh start at text 2 with the new text"
exit 1
