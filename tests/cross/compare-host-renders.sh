#!/usr/bin/env bash
# The plug-ins built for another processor, loaded by the host test program built for
# it (run under its emulator), render the hostile signal with moving settings to the
# same bits as the native plug-ins in the native host program (tests/host/HostRenderTests.cpp:
# VST3 and LV2, blocks of 1, 7 and 512 samples).
#
# usage: compare-host-renders.sh NATIVE-PROGRAM OTHER-PROGRAM WORK-DIR [EMULATOR...]
set -euo pipefail

native=$1 other=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/native" "$work/other"
QUILLMOTH_HOST_RENDER_DIR="$work/native" "$native" --gtest_brief=1
QUILLMOTH_HOST_RENDER_DIR="$work/other" "$@" "$other" --gtest_brief=1

count=0 failures=0
for file in "$work/native"/*.f32; do
  [ -e "$file" ] || break
  name=$(basename "$file")
  count=$((count + 1))
  if [ ! -f "$work/other/$name" ]; then
    echo "MISSING: $name from the other build"
    failures=$((failures + 1))
  elif python3 "$here/audio_files.py" compare "$file" "$work/other/$name"; then
    echo "same bits: $name"
  else
    echo "DIFFERENT: $name"
    failures=$((failures + 1))
  fi
done
echo "$count hosted renders compared, $failures different"
# Two formats, three block sizes.
[ "$count" -eq 6 ] && [ "$failures" -eq 0 ]
