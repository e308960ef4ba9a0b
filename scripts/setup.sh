#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (or Ubuntu), as root or
# through sudo. Only missing packages are installed; a machine that has them all
# is left alone.
#
#   scripts/setup.sh                 the native (x86-64) build, its tests and tools
#   scripts/setup.sh --arch aarch64  also the cross compiler, the arm64 libraries and
#                                    qemu for the 64-bit Arm build and its tests
set -euo pipefail

cross=""
while [ $# -gt 0 ]; do
  case $1 in
    --arch)
      [ $# -ge 2 ] || { echo "setup: --arch needs x86_64 or aarch64" >&2; exit 2; }
      case $2 in
        x86_64 | amd64) ;;
        aarch64 | arm64) cross=arm64 ;;
        *) echo "setup: unknown architecture '$2' (x86_64 or aarch64)" >&2; exit 2 ;;
      esac
      shift 2 ;;
    -h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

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
)

# The whole product cross-built for 64-bit Arm and run under qemu. The arm64 libraries
# come from Debian's arm64 architecture (added below), beside the native ones: what JUCE
# links (ALSA, FreeType, fontconfig, X11, the codecs, zlib; pkgconf reads their .pc
# files), the test and benchmark libraries, the X libraries JUCE opens at run time (for
# the Standalone under Xvfb), and the libraries of Debian's arm64 lv2apply, which
# scripts/fetch-lv2apply-arm64.sh unpacks beside the native LV2 tools.
arm64_packages=(
  g++-aarch64-linux-gnu qemu-user-static pkgconf:arm64
  libasound2-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64 libx11-dev:arm64
  libpng-dev:arm64 libjpeg-dev:arm64 libflac-dev:arm64 zlib1g-dev:arm64
  libgtest-dev:arm64 libbenchmark-dev:arm64
  libxext6:arm64 libxcursor1:arm64 libxinerama1:arm64 libxrandr2:arm64 libxrender1:arm64
  lv2-dev:arm64 libxtst-dev:arm64
  liblilv-0-0:arm64 libsndfile1:arm64
)

# Debian's arm64 packages install beside the native ones once dpkg knows the
# architecture; apt then needs fresh package lists.
add_architecture=""
if [ -n "$cross" ]; then
  packages+=("${arm64_packages[@]}")
  dpkg --print-foreign-architectures | grep -qx "$cross" || add_architecture=$cross
fi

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
