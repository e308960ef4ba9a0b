#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in format and the
# command-line renderer, renders the demo clip through the flanger, and says
# where everything is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev >build.configure.log 2>&1 || {
  cat build.configure.log
  exit 1
}
cmake --build build -j "$(nproc)"

artefacts="$root/build/QuillmothAnalogFlanger_artefacts/Release"
echo
echo "Plug-ins:"
echo "  VST3:       $artefacts/VST3/Quillmoth Analog Flanger.vst3"
echo "  LV2:        $artefacts/LV2/Quillmoth Analog Flanger.lv2"
echo "  Standalone: $artefacts/Standalone/Quillmoth Analog Flanger"
if [ -x build/tools/quillmoth-render ]; then
  echo "  Renderer:   $root/build/tools/quillmoth-render"
fi
echo "  Presets:    $root/build/presets/vst3 (.vstpreset; the LV2 bundle carries its own)"
echo "Install them into ~/.vst3 and ~/.lv2 with: cmake --install build"

if [ -x scripts/demo.sh ] && [ -x build/tools/quillmoth-render ]; then
  echo
  scripts/demo.sh
fi
