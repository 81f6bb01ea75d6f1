#!/usr/bin/env bash
# The window takes real key events: under a virtual X display, xdotool types
# 2 (text 2) and then Esc; glassmag must end with exit code 0.
set -u
glassmag=$1
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "xvfb-run or xdotool missing"; exit 77; }
inner=$(mktemp)
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -u
SDL_AUDIODRIVER=dummy "$glassmag" --no-card --date 2026-06-01 2>glassmag.err &
pid=\$!
win=\$(timeout 20 xdotool search --sync --name '^glassmag\$' | head -n1)
[ -n "\$win" ] || { echo "no window"; kill \$pid; exit 1; }
xdotool windowfocus --sync "\$win" 2>/dev/null || true
sleep 7          # the no-card notice (4 s) and the fades
xdotool key --clearmodifiers 2
sleep 2
xdotool key --clearmodifiers Escape
for i in \$(seq 1 100); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
if kill -0 \$pid 2>/dev/null; then echo "still running after Esc"; kill \$pid; exit 1; fi
wait \$pid; rc=\$?
cat glassmag.err
exit \$rc
INNER
chmod +x "$inner"
cd "$(mktemp -d)"
xvfb-run -a -s "-screen 0 1024x768x24" "$inner"
rc=$?
rm -f "$inner"
exit $rc
