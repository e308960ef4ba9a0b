#!/usr/bin/env bash
# The LV2 plug-in built for another processor, run by Debian's lv2apply built for that
# processor (under its emulator), gives the same bits as the native plug-in in the
# native lv2apply: the host sets every control port by its symbol (-c SYMBOL VALUE) and
# runs the plug-in over the whole file, on the demo clip and on the hostile signal.
#
# usage: compare-lv2apply.sh NATIVE-LV2APPLY NATIVE-BUNDLE OTHER-LV2APPLY OTHER-BUNDLE
#                            URI DEMO-CLIP WORK-DIR [EMULATOR...]
set -euo pipefail

native=$1 native_bundle=$2 other=$3 other_bundle=$4 uri=$5 clip=$6 work=$7
shift 7
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
python3 "$here/audio_files.py" hostile "$work/hostile.wav"
# lv2apply takes the input's format for its output: the clip as 32-bit float.
python3 - "$clip" "$work/clip.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
    raw = w.readframes(frames)
assert width == 2, "the demo clip is 16-bit"
values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(raw) // 2), raw)]
stereo = [v for v in values for _ in range(2)] if channels == 1 else values
data = struct.pack("<%df" % len(stereo), *stereo)
fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[2], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY

settings=(
  "delay 0 lfo 4 sync 0 width 0 speed 0.2 speedSynced 18 feedback 50 color 100 mix 50 output 0"
  "delay 12.5 lfo 6 sync 0 width 90 speed 0.25 speedSynced 18 feedback 70 color 80 mix 50 output -3"
  "delay 110 lfo 2 sync 1 width 180 speed 3 speedSynced 7 feedback 95 color 35 mix 100 output 6"
)
count=0 failures=0
for input in "$work/clip.wav" "$work/hostile.wav"; do
  for index in "${!settings[@]}"; do
    read -r -a pairs <<<"${settings[$index]}"
    controls=()
    for ((i = 0; i < ${#pairs[@]}; i += 2)); do
      controls+=(-c "${pairs[i]}" "${pairs[i + 1]}")
    done
    name="$(basename "${input%.*}")-settings$index"
    LV2_PATH=$(dirname "$native_bundle") "$native" -i "$input" -o "$work/$name-native.wav" "${controls[@]}" "$uri"
    LV2_PATH=$(dirname "$other_bundle") "$@" "$other" -i "$input" -o "$work/$name-other.wav" "${controls[@]}" "$uri"
    count=$((count + 1))
    if python3 "$here/audio_files.py" compare "$work/$name-native.wav" "$work/$name-other.wav"; then
      echo "same bits: $name (${settings[$index]})"
    else
      echo "DIFFERENT: $name (${settings[$index]})"
      failures=$((failures + 1))
    fi
  done
done
echo "$count lv2apply renders compared, $failures different"
[ "$count" -gt 0 ] && [ "$failures" -eq 0 ]
