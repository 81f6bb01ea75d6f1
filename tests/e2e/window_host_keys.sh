#!/usr/bin/env bash
# The window's own keys on a bare X server (no window manager): Alt+Enter
# makes the window cover the screen and a second one brings it back; Ctrl+F5
# saves the picture at the mode's own size and names the file in the title;
# --frames ends the window's run as it ends a headless one (exit code 124).
set -u
glassmag=$1
for tool in xvfb-run xdotool xwininfo; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
work=$(mktemp -d)
inner=$work/inner.sh
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -u
fail() { echo "\$*"; kill \$pid 2>/dev/null; exit 1; }
size() { xwininfo -id "\$win" | awk '/Width:/{w=\$2} /Height:/{h=\$2} END{print w "x" h}'; }
# Waits up to 10 s (a busy machine) for the window to reach a size.
wait_size() { for i in \$(seq 100); do [ "\$(size)" = "\$1" ] && return 0; sleep 0.1; done; return 1; }
XDG_PICTURES_DIR=$work/pictures SDL_AUDIODRIVER=dummy "$glassmag" --no-card --date 2026-06-01 --frames 1500 \
  --keys "420:2" 2>$work/err &
pid=\$!
win=\$(timeout 20 xdotool search --sync --name '^glassmag\$' | head -n1)
[ -n "\$win" ] || fail "no window"
sleep 1
windowed=\$(size)
xdotool key --clearmodifiers alt+Return
wait_size 1024x768 || fail "Alt+Enter: window is \$(size), not the screen's 1024x768"
xdotool key --clearmodifiers alt+Return
wait_size "\$windowed" || fail "second Alt+Enter: window is \$(size), was \$windowed"
sleep 10  # the reader (the key at frame 420, about 6.5 s in, then its fade)
xdotool key --clearmodifiers ctrl+F5
for i in \$(seq 100); do
  title=\$(xdotool getwindowname "\$win")
  [ "\$title" != glassmag ] && break
  sleep 0.1
done
case "\$title" in *"saved $work/pictures/glassmag/glassmag-"*.png) ;; *) fail "title after Ctrl+F5: \$title";; esac
wait \$pid; rc=\$?
[ \$rc = 124 ] || { cat $work/err; fail "exit code \$rc, not 124 from --frames"; }
shots=( $work/pictures/glassmag/*.png )
[ \${#shots[@]} = 1 ] || fail "expected one screenshot, found \${shots[*]}"
# PNG width and height, big-endian, at bytes 16 to 23: 640 x 480.
dims=\$(od -An -tx1 -j16 -N8 "\${shots[0]}" | tr -d ' \\n')
[ "\$dims" = 00000280000001e0 ] || fail "screenshot is not 640 x 480 (IHDR \$dims)"
INNER
chmod +x "$inner"
cd "$work"
xvfb-run -a -s "-screen 0 1024x768x24" "$inner"
rc=$?
rm -rf "$work"
exit $rc
