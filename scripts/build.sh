#!/usr/bin/env bash
# The main job: installs what is missing, builds every plug-in format and the
# command-line renderer, packs the release archive, renders the demo clip through the
# flanger, and says where everything is.
#
#   scripts/build.sh                  for this machine (x86-64), in build/
#   scripts/build.sh --arch aarch64   for 64-bit Arm Linux, cross-compiled, in build-aarch64-release/
#
# Each writes dist/quillmoth-analog-flanger-<version>-linux-<arch>.tar.gz; two builds of
# one commit write the same archive, byte for byte.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arch=x86_64
while [ $# -gt 0 ]; do
  case $1 in
    --arch)
      [ $# -ge 2 ] || { echo "build: --arch needs x86_64 or aarch64" >&2; exit 2; }
      case $2 in
        x86_64 | amd64) arch=x86_64 ;;
        aarch64 | arm64) arch=aarch64 ;;
        *) echo "build: unknown architecture '$2' (x86_64 or aarch64)" >&2; exit 2 ;;
      esac
      shift 2 ;;
    -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "build: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# The compiler's __DATE__ and __TIME__ (JUCE keeps them) and the archive's file times
# are the commit's, so that a rebuild of the commit gives the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi

configure() { # build dir, cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"
    exit 1
  }
}

archive_of() { # build dir
  sed -n 's/^QUILLMOTH_ARCHIVE:INTERNAL=//p' "$1/CMakeCache.txt"
}

if [ "$arch" = aarch64 ]; then
  scripts/setup.sh --arch aarch64
  build=build-aarch64-release
  # The tests of this build compare it with the native build in build/ (scripts/test.sh).
  configure "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DQUILLMOTH_TEST_GROUPS="host;cross" -DQUILLMOTH_NATIVE_BUILD="$root/build"
  cmake --build "$build" -j "$(nproc)" --target QuillmothAnalogFlanger_VST3 QuillmothAnalogFlanger_LV2 \
    QuillmothAnalogFlanger_Standalone quillmoth-render quillmoth_benchmarks quillmoth_archive
else
  scripts/setup.sh
  build=build
  configure "$build"
  cmake --build "$build" -j "$(nproc)"
fi

artefacts="$root/$build/QuillmothAnalogFlanger_artefacts/Release"
echo
echo "Plug-ins for $arch:"
echo "  VST3:       $artefacts/VST3/Quillmoth Analog Flanger.vst3"
echo "  LV2:        $artefacts/LV2/Quillmoth Analog Flanger.lv2"
echo "  Standalone: $artefacts/Standalone/Quillmoth Analog Flanger"
if [ -x "$build/tools/quillmoth-render" ]; then
  echo "  Renderer:   $root/$build/tools/quillmoth-render"
fi
echo "  Presets:    $root/$build/presets/vst3 (.vstpreset; the LV2 bundle carries its own)"
echo "  Archive:    $(archive_of "$build") (unpack it and run its install.sh)"
if [ "$arch" = x86_64 ]; then
  echo "Install them into ~/.vst3 and ~/.lv2 with: cmake --install build"
fi

if [ "$arch" = x86_64 ] && [ -x scripts/demo.sh ] && [ -x build/tools/quillmoth-render ]; then
  echo
  scripts/demo.sh
fi
