#!/usr/bin/env bash
# Installs the built plug-ins into a temporary home (and under a temporary prefix),
# then loads the installed copies: the LV2 bundle through lv2info, both binaries
# through the host conformance tests, the installed factory presets through the host
# preset tests.
# usage: install-and-load.sh BUILD-DIR HOST-CONFORMANCE-PROGRAM HOST-PRESET-PROGRAM
set -euo pipefail

build=$1
host_tests=$2
preset_tests=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home cmake --install "$build" >/dev/null
vst3="$home/.vst3/Quillmoth Analog Flanger.vst3"
lv2="$home/.lv2/Quillmoth Analog Flanger.lv2"
for f in "$vst3/Contents/x86_64-linux/Quillmoth Analog Flanger.so" "$lv2/manifest.ttl" "$lv2/QuillmothAnalogFlanger.ttl" "$lv2/QuillmothAnalogFlanger.so"; do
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

# VST3 hosts look for a plug-in's presets in <presets>/<company>/<plug-in name>/.
preset_folder="Quillmoth Audio/Quillmoth Analog Flanger"
built_presets=$(find "$build/presets/vst3" -name '*.vstpreset' | wc -l)
installed_presets=$(find "$home/.vst3/presets/$preset_folder" -name '*.vstpreset' | wc -l)
if [ "$built_presets" -lt 1 ] || [ "$installed_presets" -ne "$built_presets" ]; then
  echo "expected $built_presets presets in $home/.vst3/presets/$preset_folder, found $installed_presets"
  exit 1
fi
QUILLMOTH_VST3_BUNDLE=$vst3 QUILLMOTH_LV2_BUNDLE=$lv2 QUILLMOTH_VST3_PRESETS="$home/.vst3/presets/$preset_folder" \
  "$preset_tests" --gtest_brief=1

cmake --install "$build" --prefix "$home/prefix" >/dev/null
for f in "$home/prefix/lib/vst3/Quillmoth Analog Flanger.vst3" "$home/prefix/lib/lv2/Quillmoth Analog Flanger.lv2/manifest.ttl" \
  "$home/prefix/lib/lv2/Quillmoth Analog Flanger.lv2/presets.ttl" "$home/prefix/share/vst3/presets/$preset_folder/Default.vstpreset"; do
  [ -e "$f" ] || { echo "missing after a prefix install: $f"; exit 1; }
done
if [ "$renderer_built" -eq 1 ] && [ ! -x "$home/prefix/bin/quillmoth-render" ]; then
  echo "missing after a prefix install: $home/prefix/bin/quillmoth-render"
  exit 1
fi
echo "installed and loaded"
