#!/usr/bin/env bash
# Unpacks Debian's arm64 build of lilv-utils (lv2apply, lv2info) into the project-local
# cache, beside the native LV2 tools: the arm64 package cannot be installed next to the
# native one, but its programs run under qemu with the arm64 libraries that
# scripts/setup.sh --arch aarch64 installs (liblilv-0-0:arm64, libsndfile1:arm64).
# The version is the one of the installed arm64 liblilv. Prints the unpacked lv2apply.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUILLMOTH_CACHE_DIR:-$root/.cache}

version=$(dpkg-query -W -f='${Version}' liblilv-0-0:arm64 2>/dev/null) || {
  echo "fetch-lv2apply-arm64: liblilv-0-0:arm64 is not installed (scripts/setup.sh --arch aarch64)" >&2
  exit 1
}
dest=$cache/lilv-utils-arm64-$version
program=$dest/usr/bin/lv2apply

if [ -x "$program" ]; then
  echo "$program"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt's download user may not write a private temporary folder; the download is
# checked against the signed package lists all the same.
chmod 777 "$work"
(cd "$work" && apt-get download "lilv-utils:arm64=$version" >&2)
mkdir -p "$cache"
rm -rf "$dest.partial"
dpkg-deb -x "$work"/lilv-utils_*_arm64.deb "$dest.partial"
mv "$dest.partial" "$dest"
echo "$program"
