#!/usr/bin/env bash
# Installs the built plug-ins into a temporary home (and under a temporary prefix),
# then loads the installed copies: the LV2 bundle through lv2info, both binaries
# through the host conformance tests.
# usage: install-and-load.sh BUILD-DIR HOST-CONFORMANCE-PROGRAM
set -euo pipefail

build=$1
host_tests=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home cmake --install "$build" >/dev/null
vst3="$home/.vst3/Quillmoth Analog Flanger.vst3"
lv2="$home/.lv2/Quillmoth Analog Flanger.lv2"
for f in "$vst3/Contents/x86_64-linux/Quillmoth Analog Flanger.so" "$lv2/manifest.ttl" "$lv2/dsp.ttl"; do
  [ -f "$f" ] || { echo "missing after install: $f"; exit 1; }
done
renderer_built=0
[ -x "$build/tools/quillmoth-render" ] && renderer_built=1
if [ "$renderer_built" -eq 1 ] && [ ! -x "$home/.local/bin/quillmoth-render" ]; then
  echo "missing after install: $home/.local/bin/quillmoth-render"
  exit 1
fi

LV2_PATH="$home/.lv2" lv2info urn:quillmoth:analog-flanger >"$home/lv2info.txt" && grep -q "Quillmoth Analog Flanger" "$home/lv2info.txt" ||
  { echo "lv2info does not find the installed bundle"; exit 1; }

QUILLMOTH_VST3_BUNDLE=$vst3 QUILLMOTH_LV2_BUNDLE=$lv2 "$host_tests" --gtest_brief=1

cmake --install "$build" --prefix "$home/prefix" >/dev/null
for f in "$home/prefix/lib/vst3/Quillmoth Analog Flanger.vst3" "$home/prefix/lib/lv2/Quillmoth Analog Flanger.lv2/manifest.ttl"; do
  [ -e "$f" ] || { echo "missing after a prefix install: $f"; exit 1; }
done
if [ "$renderer_built" -eq 1 ] && [ ! -x "$home/prefix/bin/quillmoth-render" ]; then
  echo "missing after a prefix install: $home/prefix/bin/quillmoth-render"
  exit 1
fi
echo "installed and loaded"
