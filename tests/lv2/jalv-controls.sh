#!/usr/bin/env bash
# Runs the built LV2 plug-in in jalv (Debian's LV2 host for JACK) under JACK's dummy
# driver, reads jalv's control values through its console ("controls"), and checks that
# a new instance shows every parameter's default and that a factory preset, applied by
# jalv itself from the bundle's port values, shows the preset's values.
# Usage: jalv-controls.sh BUNDLE_DIR URI PRESET_SOURCE
set -euo pipefail

bundle=${1:?usage: jalv-controls.sh BUNDLE_DIR URI PRESET_SOURCE}
uri=${2:?}
source=${3:?}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
server="quillmoth-jalv-$$"
jack_pid=""
cleanup() {
  [ -z "$jack_pid" ] || kill "$jack_pid" 2>/dev/null || true
  [ -z "$jack_pid" ] || wait "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private JACK server with the dummy driver: no sound card, no real-time rights needed.
export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime --name "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 100); do
  jack_lsp >/dev/null 2>&1 && break
  kill -0 "$jack_pid" 2>/dev/null || { cat "$work/jackd.log"; echo "jalv-controls: jackd did not start" >&2; exit 1; }
  sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log"; echo "jalv-controls: jackd does not answer" >&2; exit 1; }

preset_uri=$(python3 -c 'import json, re, sys
p = json.load(open(sys.argv[1]))["presets"][1]
print(sys.argv[2] + ":preset:" + re.sub(r"[^a-z0-9]+", "-", p["name"].lower()).strip("-"))' "$source" "$uri")

# jalv reads console commands from its standard input and quits at its end; each pause
# lets the command's answer come out before the next one.
{
  sleep 1
  echo controls
  sleep 0.5
  # jalv reads the presets' data when it lists them; a preset is found only after that.
  echo presets
  sleep 0.5
  echo "preset $preset_uri"
  sleep 1.5
  echo controls
  sleep 0.5
} | LV2_PATH="$(cd "$bundle/.." && pwd)" timeout 60 jalv -n quillmoth-jalv -x "$uri" >"$work/jalv.log" 2>&1 || {
  status=$?
  cat "$work/jalv.log"
  echo "jalv-controls: jalv exited with $status" >&2
  exit 1
}

python3 "$here/jalv-controls-check.py" "$work/jalv.log" "$source"
