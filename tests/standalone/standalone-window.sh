#!/usr/bin/env bash
# Starts the Standalone app in the X server this test runs in, checks that its
# window opens at the editor's size with the editor drawn, saves a screenshot,
# clicks the window's close button and expects the app to quit cleanly.
# usage: standalone-window.sh APP SCREENSHOT.png
set -euo pipefail

app=$1
screenshot=$2

home=$(mktemp -d)
trap 'rm -rf "$home"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true' EXIT
HOME=$home "$app" >"$home/app.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --name "Quillmoth Analog Flanger" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the app exited before showing a window"; cat "$home/app.log"; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
sleep 2 # let it paint

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window: ${WIDTH}x${HEIGHT}"
# The editor is 800 x 400; the app may add its own option bar above it.
if [ "$WIDTH" -lt 800 ] || [ "$WIDTH" -gt 810 ] || [ "$HEIGHT" -lt 400 ] || [ "$HEIGHT" -gt 470 ]; then
  echo "unexpected window size ${WIDTH}x${HEIGHT}"
  exit 1
fi

import -window "$window" "$screenshot"
# The editor's dark ground and a purple knob face must be on screen.
ground=$(convert "$screenshot" -crop "1x1+790+$((HEIGHT - 10))" -format '%[hex:p{0,0}]' info:)
knob=$(convert "$screenshot" -crop "1x1+120+$((HEIGHT - 400 + 200))" -format '%[hex:p{0,0}]' info:)
echo "ground $ground, knob face $knob"
[ "${ground:0:6}" = "00010F" ] || { echo "the background is not drawn"; exit 1; }
[ "${knob:0:6}" = "6A21C6" ] || { echo "the delay knob face is not drawn"; exit 1; }

# The app draws its own title bar; its close button sits at the right end.
xdotool mousemove --window "$window" $((WIDTH - 17)) 14 click 1
for _ in $(seq 1 50); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    pid=""
    echo "the app quit with status $status"
    exit "$status"
  fi
  sleep 0.2
done
echo "the app did not quit after the close request"
exit 1
