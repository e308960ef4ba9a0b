#!/usr/bin/env bash
# Debian's jalv.gtk3, a real LV2 host, shows the plug-in's own UI in the X server this
# test runs in, under JACK's dummy driver: jalv picks our UI, the editor fills jalv's
# window with its artwork, its delay knob shows the value jalv set on the port, it
# follows when the host window is made twice as large, and jalv closes it cleanly when
# asked to quit.
# usage: jalv-shows-ui.sh BUNDLE_DIR PLUGIN_URI UI_URI SCREENSHOT.png
set -euo pipefail

bundle=$(cd "${1:?usage: jalv-shows-ui.sh BUNDLE_DIR PLUGIN_URI UI_URI SCREENSHOT.png}" && pwd)
plugin_uri=${2:?}
ui_uri=${3:?}
screenshot=${4:?}

work=$(mktemp -d)
server="quillmoth-lv2ui-$$"
cleanup() {
  [ -n "${jalv_pid:-}" ] && kill -9 "$jalv_pid" 2>/dev/null || true
  if [ -n "${jack_pid:-}" ]; then
    kill -TERM "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!

# jalv gives up when no server answers, so it is started again until the server is up.
window=""
for attempt in $(seq 1 10); do
  LV2_PATH="$(dirname "$bundle")" jalv.gtk3 --no-menu --control delay=200 "$plugin_uri" >"$work/jalv.log" 2>&1 &
  jalv_pid=$!
  for _ in $(seq 1 50); do
    window=$(xdotool search --onlyvisible --name "Quillmoth Analog Flanger" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break 2
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$jalv_pid" 2>/dev/null && break
  wait "$jalv_pid" || true
  jalv_pid=""
  sleep 0.5
done
[ -n "$window" ] || { echo "jalv showed no window"; cat "$work/jalv.log" "$work/jackd.log"; exit 1; }
grep -q "^UI: *$ui_uri\$" "$work/jalv.log" || { echo "jalv did not pick our UI"; cat "$work/jalv.log"; exit 1; }
sleep 2 # let it paint

pixel() { convert "$1" -crop "1x1+$2+$3" -format '%[hex:p{0,0}]' info:; }

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "jalv window $window: ${WIDTH}x${HEIGHT}"
[ "$WIDTH" -eq 800 ] && [ "$HEIGHT" -eq 400 ] || { echo "the window is not the editor's size"; exit 1; }
import -window "$window" "$screenshot"
ground=$(pixel "$screenshot" 790 390)
delay_face=$(pixel "$screenshot" 120 200)
echo "ground $ground, delay knob face $delay_face"
[ "${ground:0:6}" = "00010F" ] || { echo "the editor's background is not drawn"; exit 1; }
[ "${delay_face:0:6}" = "6A21C6" ] || { echo "the delay knob face is not drawn"; exit 1; }

# The knob's white thumb sits at the end of its travel for the port's maximum, the
# mirror image of where it sits at the default of 0 ms: the port value reached the editor.
white_around() { # x y: white pixels in a 20 x 20 box around the point
  convert "$screenshot" -crop "20x20+$(($1 - 10))+$(($2 - 10))" -fill black +opaque white \
    -format '%[fx:int(mean*w*h)]' info:
}
at_maximum=$(white_around 187 219)
at_minimum=$(white_around 115 219)
echo "thumb pixels: $at_maximum at the maximum's place, $at_minimum at the minimum's"
[ "$at_maximum" -gt 20 ] && [ "$at_minimum" -lt 5 ] || { echo "the delay knob does not show jalv's value"; exit 1; }

# The host makes its window twice as large: the editor follows through ui:resize.
xdotool windowsize "$window" 1600 800
sleep 2
large=${screenshot%.png}-1600x800.png
import -window "$window" "$large"
corner=$(pixel "$large" 1580 780)
delay_face=$(pixel "$large" 240 400)
echo "1600 x 800: ground $corner, delay knob face $delay_face"
[ "${corner:0:6}" = "00010F" ] || { echo "the editor does not fill the larger window"; exit 1; }
[ "${delay_face:0:6}" = "6A21C6" ] || { echo "the delay knob face is not where the larger artwork puts it"; exit 1; }

# jalv closes its UI and quits on SIGTERM; a crash in the UI's cleanup shows in its status.
kill -TERM "$jalv_pid"
for _ in $(seq 1 50); do
  if ! kill -0 "$jalv_pid" 2>/dev/null; then
    status=0
    wait "$jalv_pid" || status=$?
    jalv_pid=""
    echo "jalv quit with status $status"
    exit "$status"
  fi
  sleep 0.2
done
echo "jalv did not quit"
exit 1
