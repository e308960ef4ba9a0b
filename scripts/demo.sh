#!/usr/bin/env bash
# Renders the demo clip through the flanger and draws a before/after spectrogram.
#
#   scripts/demo.sh                 render into out/demo/
#   scripts/demo.sh --update-docs   also refresh docs/demo-spectrogram.png
#
# The renderer is taken from $QUILLMOTH_RENDER, else from build/ (built there
# first if missing). Needs sox and ImageMagick's convert.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
update_docs=0
for arg in "$@"; do
  case $arg in
    --update-docs) update_docs=1 ;;
    -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument '$arg' (see --help)" >&2; exit 2 ;;
  esac
done

for tool in sox convert; do
  command -v "$tool" >/dev/null || { echo "demo: '$tool' is missing; run scripts/setup.sh" >&2; exit 1; }
done

render=${QUILLMOTH_RENDER:-$root/build/tools/quillmoth-render}
if [ ! -x "$render" ]; then
  echo "demo: building quillmoth-render in $root/build" >&2
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
  cmake --build "$root/build" --target quillmoth-render >&2
  render=$root/build/tools/quillmoth-render
fi

clip=$root/examples/demo-clip.wav
[ -f "$clip" ] || "$root/examples/make-demo-clip.sh" "$clip" >/dev/null

out=$root/out/demo
mkdir -p "$out"
flanged=$out/demo-flanged.wav

# A slow, deep, resonant sweep with the sides a quarter turn apart: the classic
# jet sound, clearest on the hats and the saw chords. The output trim keeps the
# resonant peaks below full scale.
settings=(--set lfo=6 --set speed=0.25 --set feedback=70 --set width=90 --set mix=50 --set output=-3)
"$render" "$clip" "$flanged" --force "${settings[@]}" --save-state "$out/demo.state"

# Two factory presets on the same clip: the fast metallic ring and the flanged slap-back.
presets=("Tin Resonator" "Slap Flange")
preset_files=()
for preset in "${presets[@]}"; do
  file=$out/preset-$(tr 'A-Z ' 'a-z-' <<<"$preset").wav
  "$render" "$clip" "$file" --force --preset "$preset"
  preset_files+=("$file")
done

# Same size, scale and colours for both, so the sweep's moving notches stand out:
# 0 to 11 kHz (where the comb's teeth lie far enough apart to see) and a 70 dB
# colour range, so the notches show black against the noise wash.
common=(-x 1000 -y 257 -z 70 -c "quillmoth-render demo")
sox "$clip" -n rate 22050 spectrogram "${common[@]}" \
  -t "Before: demo clip, dry (mono)" -o "$out/before.png"
sox "$flanged" -n rate 22050 spectrogram "${common[@]}" \
  -t "After: lfo 6 ms, speed 0.25 Hz, feedback 70 %, width 90 deg, mix 50 %, output -3 dB (left, right)" -o "$out/after.png"
# -strip drops the time stamps, so an unchanged sound gives an unchanged picture.
convert "$out/before.png" "$out/after.png" -append -strip "$out/demo-spectrogram.png"

if [ "$update_docs" -eq 1 ]; then
  mkdir -p "$root/docs"
  cp "$out/demo-spectrogram.png" "$root/docs/demo-spectrogram.png"
  echo "Updated $root/docs/demo-spectrogram.png"
fi

echo "Dry clip:     $clip"
echo "Flanged:      $flanged"
echo "State:        $out/demo.state (load it in the plug-in's host or with --state)"
echo "Spectrogram:  $out/demo-spectrogram.png"
for i in "${!presets[@]}"; do
  printf 'Preset %-20s %s\n' "\"${presets[$i]}\":" "${preset_files[$i]}"
done
