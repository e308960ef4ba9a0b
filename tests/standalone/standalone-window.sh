#!/usr/bin/env bash
# Starts the Standalone app in the X server this test runs in, checks that its
# window opens at the editor's size with the editor drawn, saves a screenshot,
# makes the window twice as large from outside and checks that the artwork and the
# knobs grow with it, then clicks the window's close button and expects the app to
# quit cleanly. An app built for another processor runs under the emulator given after
# the screenshot's name; the waits then allow for its slower start.
# usage: standalone-window.sh APP SCREENSHOT.png [EMULATOR...]
set -euo pipefail

app=$1
screenshot=$2
shift 2
runner=("$@")
patience=1 # how many times longer than natively the app may take for each step
[ ${#runner[@]} -eq 0 ] || patience=10

home=$(mktemp -d)
trap 'rm -rf "$home"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null || true' EXIT
HOME=$home "${runner[@]}" "$app" >"$home/app.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 $((100 * patience))); do
  window=$(xdotool search --onlyvisible --name "Quillmoth Analog Flanger" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "the app exited before showing a window"; cat "$home/app.log"; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
sleep $((2 * patience)) # let it paint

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

# Twice the size, as a window manager or a user would make it: the editor must fill
# the window, its artwork and knobs scaled together.
bar=$((HEIGHT - 400))
xdotool windowsize "$window" 1600 $((800 + bar))
sleep $((2 * patience))
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "resized window: ${WIDTH}x${HEIGHT}"
# The window's own frame (up to 8 pixels, as at the start) may come on top, depending on
# when the app answers the resize: slower under an emulator.
[ "$WIDTH" -ge 1600 ] && [ "$WIDTH" -le 1608 ] && [ "$HEIGHT" -eq $((800 + bar)) ] ||
  { echo "the window did not take the new size"; exit 1; }
large=${screenshot%.png}-1600x800.png
import -window "$window" "$large"
pixel() { convert "$large" -crop "1x1+$1+$(($2 + bar))" -format '%[hex:p{0,0}]' info:; }
corner=$(pixel 1580 780)
delay_face=$(pixel 240 400)   # the delay knob's face, left of its dial's centre
mix_face=$(pixel 1224 672)    # the middle of the mix knob: bare face inside the thumb's ring
echo "large: ground $corner, delay face $delay_face, mix face $mix_face"
[ "${corner:0:6}" = "00010F" ] || { echo "the background does not fill the larger window"; exit 1; }
[ "${delay_face:0:6}" = "6A21C6" ] || { echo "the delay knob face is not where the larger artwork puts it"; exit 1; }
[ "${mix_face:0:6}" = "114ADD" ] || { echo "the mix knob face is not where the larger artwork puts it"; exit 1; }
# The mix knob's thumb must have moved with its face: white pixels within its ring.
white=$(convert "$large" -crop "120x120+$((1224 - 60))+$((672 - 60 + bar))" -fill black +opaque white \
          -format '%[fx:int(mean*w*h)]' info:)
echo "white pixels around the mix knob: $white"
[ "$white" -gt 20 ] || { echo "the mix knob's thumb did not follow its face"; exit 1; }

# The app draws its own title bar; its close button sits at the right end.
xdotool mousemove --window "$window" $((WIDTH - 17)) 14 click 1
for _ in $(seq 1 $((50 * patience))); do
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
