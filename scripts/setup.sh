#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (or Ubuntu), as root or
# through sudo. Only missing packages are installed; a machine that has them all
# is left alone.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git dpkg-dev
  # JUCE on Linux
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxext-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev
  # portable vector kernels (header-only use)
  libhwy-dev
  # tests, benchmarks and fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  xvfb xauth xdotool lilv-utils lv2-dev sordi
  # LV2 hosts the tests run the plug-in in (jalv under JACK's dummy driver; lv2apply is in lilv-utils),
  # and pointer and key events (XTest) for the LV2 UI's tests
  libxtst-dev jalv jackd2
  # the renderer's command line
  libcli11-dev
  # a real DAW for the plug-in tests: Ardour's Lua session tool and VST3 scanner
  ardour
  # peer flangers for the side-by-side benchmark, and python3 for its table
  calf-plugins swh-lv2 python3
  # demo, spectrograms and artwork
  sox librsvg2-bin imagemagick fonts-dejavu-core fonts-dejavu-extra
  # the engine's vector kernels (header-only)
  libhwy-dev
  # the engine and its tests cross-built for aarch64 and run under qemu; the arm64
  # libraries come from the arm64 architecture added below
  g++-aarch64-linux-gnu qemu-user-static zlib1g-dev:arm64 libgtest-dev:arm64
)

# Debian's arm64 packages (the cross build's zlib and GoogleTest) install beside the
# native ones once dpkg knows the architecture; apt then needs fresh package lists.
add_architecture=""
dpkg --print-foreign-architectures | grep -qx arm64 || add_architecture=arm64

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ -z "$add_architecture" ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$add_architecture" ]; then
  echo "setup: adding the $add_architecture architecture" >&2
  $sudo dpkg --add-architecture "$add_architecture"
fi
echo "setup: installing ${missing[*]}" >&2
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
