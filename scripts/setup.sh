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
  # peer flangers for the side-by-side benchmark, and python3 for its table
  calf-plugins swh-lv2 python3
  # demo, spectrograms and artwork
  sox librsvg2-bin imagemagick fonts-dejavu-core fonts-dejavu-extra
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
