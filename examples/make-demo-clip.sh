#!/usr/bin/env bash
# Synthesises the demo clip: four bars at 120 BPM of detuned saw chords
# (Am - F - C - G) over a kick, a noise snare and eighth-note noise hats, with a
# held wash of pink noise under it all. Broadband noise and rich saws are where a
# flanger's sweep is easiest to hear.
# Needs sox. Writes examples/demo-clip.wav (mono, 16-bit, 44.1 kHz, 8 s) unless
# another path is given. The result is repeatable: sox runs with -R.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/demo-clip.wav}
rate=44100
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() { sox -R "$@"; }

# One two-second chord: each note as a pair of saws 0.3 % apart, for the slow
# beating of an ensemble.
chord() {
  local name=$1
  shift
  local voices=()
  for f in "$@"; do
    voices+=(sawtooth "$f" sawtooth "$(awk -v f="$f" 'BEGIN { print f * 1.003 }')")
  done
  gen -r $rate -c $((2 * $#)) -n -c 1 -e floating-point -b 32 "$work/$name.wav" \
    synth 2 "${voices[@]}" remix - gain -6 lowpass 2800 gain -n -6 fade h 0.03 2 0.25
}

chord am 110.00 164.81 220.00 261.63
chord f 87.31 130.81 174.61 220.00
chord c 130.81 196.00 261.63 329.63
chord g 98.00 146.83 196.00 246.94
gen "$work/am.wav" "$work/f.wav" "$work/c.wav" "$work/g.wav" "$work/chords.wav"

# Kick on every beat: a falling sine.
gen -G -r $rate -c 1 -n -e floating-point -b 32 "$work/kick.wav" \
  synth 0.3 sine 130:42 fade q 0.002 0.3 0.25 pad 0 0.2 repeat 15
# Snare on beats two and four: band-limited noise over a short tone.
gen -G -r $rate -c 2 -n -c 1 -e floating-point -b 32 "$work/snare.wav" \
  synth 0.18 whitenoise sine 190 remix - vol 0.5 highpass 400 fade q 0.001 0.18 0.16 \
  pad 0.5 0.32 repeat 3
# Hats on every eighth: short bursts of bright noise.
gen -G -r $rate -c 1 -n -e floating-point -b 32 "$work/hats.wav" \
  synth 0.05 whitenoise vol 0.5 highpass 6500 fade q 0.001 0.05 0.045 pad 0 0.2 repeat 31

# A sustained wash of bright noise under the whole clip, like a cymbal held open:
# its even spectrum is where the flanger's moving comb of notches shows plainest,
# to the ear and in a spectrogram.
gen -r $rate -c 1 -n -e floating-point -b 32 "$work/wash.wav" \
  synth 8 pinknoise highpass 300 gain -n -6

gen -m -v 0.4 "$work/chords.wav" -v 0.45 "$work/kick.wav" -v 0.25 "$work/snare.wav" \
  -v 0.15 "$work/hats.wav" -v 0.25 "$work/wash.wav" -r $rate -c 1 -b 16 "$out" gain -n -3 trim 0 8
echo "$out"
