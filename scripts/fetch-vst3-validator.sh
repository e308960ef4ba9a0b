#!/usr/bin/env bash
# Builds Steinberg's VST3 validator from Debian's vst3sdk source package (the suite
# that carries 3.7.10) into the project-local cache, once, and prints the program's
# path on stdout. Only the upstream tarballs the validator needs are fetched, by the
# addresses and checksums apt gives for the source package (the .dsc itself may not
# download from every mirror); the SDK is built without VSTGUI, examples or utilities.
set -euo pipefail

SDK_VERSION=3.7.10.14+~4.13.3
DEBIAN_REVISION=4
SUITE=trixie
COMPONENTS=(base cmake pluginterfaces public-sdk)

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUILLMOTH_CACHE_DIR:-$root/.cache}
dest=$cache/vst3sdk-${SDK_VERSION%%+*}
validator=$dest/build/bin/Release/validator

if [ -x "$validator" ]; then
  echo "$validator"
  exit 0
fi

mkdir -p "$cache"
# Checkouts that share the cache may get here at the same time; one builds.
exec 9>"$cache/vst3sdk.lock"
flock 9
if [ -x "$validator" ]; then
  echo "$validator"
  exit 0
fi

# shellcheck source=debian-source.sh
. "$root/scripts/debian-source.sh"
debian_source_init "$SUITE"

# Lines of: 'URI' file size SHA256:sum
uris=$(apt-get "${debian_apt_opts[@]}" --print-uris source "vst3sdk=$SDK_VERSION-$DEBIAN_REVISION" 2>/dev/null |
  grep "^'" || true)
[ -n "$uris" ] || { echo "fetch-vst3-validator: apt knows no vst3sdk $SDK_VERSION-$DEBIAN_REVISION source" >&2; exit 1; }

fetch() { # component ("" for the main tarball)
  local suffix=${1:+-$1}
  local line uri file hash
  line=$(grep -F "_$SDK_VERSION.orig$suffix.tar." <<<"$uris" | head -n 1)
  [ -n "$line" ] || { echo "fetch-vst3-validator: no tarball orig$suffix in the source package" >&2; exit 1; }
  read -r uri file _ hash <<<"$line"
  uri=${uri//\'/}
  /usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$uri" "$debian_work/$file" "$hash" >&2
  echo "$debian_work/$file"
}

rm -rf "$dest.partial"
mkdir -p "$dest.partial"
tar -xf "$(fetch "")" -C "$dest.partial" --strip-components=1
for component in "${COMPONENTS[@]}"; do
  # Debian names a component after its directory, with "-" for the "." it cannot have.
  dir=$dest.partial/${component/public-sdk/public.sdk}
  mkdir -p "$dir"
  tar -xf "$(fetch "$component")" -C "$dir" --strip-components=1
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$dest.partial" -B "$dest.partial/build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
  -DSMTG_RUN_VST_VALIDATOR=OFF -DSMTG_CREATE_PLUGIN_LINK=OFF -DSMTG_CREATE_MODULE_INFO=OFF >&2
cmake --build "$dest.partial/build" --target validator -j "${QUILLMOTH_JOBS:-2}" >&2

rm -rf "$dest"
mv "$dest.partial" "$dest"
[ -x "$validator" ] || { echo "fetch-vst3-validator: the build left no $validator" >&2; exit 1; }
echo "$validator"
