#!/usr/bin/env bash
# Unpacks Debian's JUCE 8 source package into a project-local cache, without
# touching the system's apt sources (see debian-source.sh).
# Prints the unpacked source directory on stdout.
set -euo pipefail

JUCE_VERSION=8.0.6
DEBIAN_REVISION=2
SUITE=trixie

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUILLMOTH_CACHE_DIR:-$root/.cache}
dest=$cache/juce-$JUCE_VERSION

if [ -f "$dest/CMakeLists.txt" ]; then
  echo "$dest"
  exit 0
fi

# shellcheck source=debian-source.sh
. "$root/scripts/debian-source.sh"
debian_source_init "$SUITE"
work=$debian_work
mkdir -p "$cache"
(cd "$work" && apt-get "${debian_apt_opts[@]}" source --download-only "juce=$JUCE_VERSION+ds-$DEBIAN_REVISION" >&2)

rm -rf "$dest.partial"
dpkg-source -x "$work/juce_$JUCE_VERSION+ds-$DEBIAN_REVISION.dsc" "$dest.partial" >&2
mv "$dest.partial" "$dest"
echo "$dest"
