#!/usr/bin/env bash
# Unpacks Debian's JUCE 8 source package into a project-local cache, without
# touching the system's apt sources: a private apt state points at the same
# mirror the machine already uses, with the suite that carries JUCE 8.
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

# The first Debian mirror named in the machine's own apt configuration.
find_mirror() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk '/^URIs:/ {for (i = 2; i <= NF; i++) if ($i !~ /security/) {print $i; exit}}' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
      /etc/apt/sources.list | head -n 1)
  fi
  [ -n "$uri" ] || { echo "fetch-juce: no Debian mirror found in the apt configuration" >&2; exit 1; }
  echo "$uri"
}

mirror=$(find_mirror)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$cache"
echo "deb-src $mirror $SUITE main" > "$work/sources.list"

apt_opts=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
  -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update >&2
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only "juce=$JUCE_VERSION+ds-$DEBIAN_REVISION" >&2)

rm -rf "$dest.partial"
dpkg-source -x "$work/juce_$JUCE_VERSION+ds-$DEBIAN_REVISION.dsc" "$dest.partial" >&2
mv "$dest.partial" "$dest"
echo "$dest"
