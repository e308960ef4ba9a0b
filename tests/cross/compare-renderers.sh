#!/usr/bin/env bash
# The renderer built for another processor (run under its emulator) gives the same bits
# as the native renderer: on the demo clip and on a hostile signal (NaN, infinities,
# subnormals, full scale), in blocks of 1, 7 and 512 samples, with several settings;
# where the renderer takes --automate, also with settings moving during the render.
# Every output is 32-bit float, so that no rounding to integers can hide a difference.
#
# usage: compare-renderers.sh NATIVE-RENDERER OTHER-RENDERER DEMO-CLIP WORK-DIR [EMULATOR...]
set -euo pipefail

native=$1 other=$2 clip=$3 work=$4
shift 4
emulator=("$@")
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work"
python3 "$here/audio_files.py" hostile "$work/hostile.wav"

settings=(
  ""
  "--preset|Jet Sweep"
  "--preset|Tin Resonator|--set|delay=20|--set|output=6"
  "--set|sync=on|--set|speedSynced=1/8 D|--bpm|137|--set|feedback=95|--set|color=35|--set|width=180|--tail|1"
  "--set|lfo=0.2|--set|speed=20|--set|feedback=100|--set|mix=100|--set|output=24"
)
if "$native" --help 2>&1 | grep -q -- "--automate"; then
  settings+=(
    "--automate|lfo=0:0.5,2:40,4:2|--automate|feedback=0:0,1:100,3:20|--automate|mix=0:0,2.5:100|--automate|sync=0:0,1.5:1|--automate|speedSynced=0:0,3:18|--automate|output=0:-24,4:12"
    "--set|speed=0|--automate|lfo=0:0.2,6:50|--automate|delay=0:0,5:200|--automate|width=0:0,2:180|--automate|color=0:100,3:0"
  )
else
  echo "note: this renderer has no --automate; the settings change between renders only"
fi

count=0 failures=0
for input in "$clip" "$work/hostile.wav"; do
  for block in 1 7 512; do
    for index in "${!settings[@]}"; do
      IFS='|' read -r -a args <<<"${settings[$index]}"
      name="$(basename "${input%.*}")-block$block-settings$index"
      "$native" "$input" "$work/$name-native.wav" --block "$block" --bits 32f --force "${args[@]}" >/dev/null
      "${emulator[@]}" "$other" "$input" "$work/$name-other.wav" --block "$block" --bits 32f --force "${args[@]}" >/dev/null
      count=$((count + 1))
      if python3 "$here/audio_files.py" compare "$work/$name-native.wav" "$work/$name-other.wav"; then
        echo "same bits: $name (${settings[$index]//|/ })"
      else
        echo "DIFFERENT: $name (${settings[$index]//|/ })"
        failures=$((failures + 1))
      fi
    done
  done
done
echo "$count renders compared, $failures different"
[ "$count" -gt 0 ] && [ "$failures" -eq 0 ]
