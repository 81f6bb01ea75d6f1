#!/usr/bin/env bash
# Alt+Enter under a window manager: the window asks it for full screen (the
# window manager's full-screen state, covering the whole screen) and a second
# Alt+Enter gives back the window at its old size and place.
#
#   scripts/check-fullscreen-wm.sh build/bin/glassmag
#
# Needs xvfb, xdotool and openbox (apt-get install openbox). A check to run by
# hand, not in the test command: on a heavily loaded machine a window
# manager's focus and full-screen requests can take longer than the run.
set -u
glassmag=$(realpath "${1:?usage: $0 path/to/glassmag}")
for tool in xvfb-run xdotool xwininfo xprop openbox; do command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }; done
work=$(mktemp -d)
inner=$work/inner.sh
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -u
openbox >$work/wm.log 2>&1 &
wm=\$!
fail() { echo "\$*"; cat $work/err; kill \$pid \$wm 2>/dev/null; exit 1; }
geometry() { xwininfo -id "\$win" 2>/dev/null | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4}
  /Width:/{w=\$2} /Height:/{h=\$2} END{print w "x" h "+" x "+" y}'; }
full() { xprop -id "\$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }
# Waits up to 10 s (a busy machine) for the window's geometry and state.
wait_for() { for i in \$(seq 100); do [ "\$(geometry)" = "\$1" ] && { full; [ \$? = \$2 ]; } && return 0; sleep 0.1; done; return 1; }
for i in \$(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
SDL_AUDIODRIVER=dummy "$glassmag" --no-card --date 2026-06-01 --frames 1200 >/dev/null 2>$work/err &
pid=\$!
# The window that stays shown for a second: the video library may make and
# drop a first one while it chooses its renderer.
win=
for i in \$(seq 40); do
  cand=\$(xdotool search --onlyvisible --name '^glassmag\$' 2>/dev/null | tail -n1)
  if [ -n "\$cand" ] && [ "\$cand" = "\$win" ]; then break; fi
  win=\$cand
  sleep 0.5
done
[ -n "\$win" ] || fail "no window"
# Keys go to the focused window: make sure the window manager gave it focus.
xdotool windowactivate --sync "\$win" 2>/dev/null
windowed=\$(geometry)
xdotool key --clearmodifiers alt+Return
wait_for 1024x768+0+0 0 || fail "Alt+Enter: window is \$(geometry), full screen state: \$(xprop -id \$win _NET_WM_STATE)"
xdotool key --clearmodifiers alt+Return
wait_for "\$windowed" 1 || fail "second Alt+Enter: window is \$(geometry), was \$windowed"
wait \$pid; rc=\$?
kill \$wm 2>/dev/null
[ \$rc = 124 ] || { cat $work/err; fail "exit code \$rc, not 124 from --frames"; }
INNER
chmod +x "$inner"
cd "$work"
xvfb-run -a -s "-screen 0 1024x768x24" "$inner"
rc=$?
rm -rf "$work"
exit $rc
