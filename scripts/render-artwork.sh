#!/usr/bin/env bash
# Renders the editor artwork in assets/src/*.svg to the PNGs the plug-in
# embeds: assets/background.png, assets/toggle_off.png, assets/toggle_on.png.
#
# Needs (Debian):
#   apt-get install -y librsvg2-bin imagemagick fonts-dejavu-core fonts-dejavu-extra
#
# The outputs are written as 8-bit RGBA ("PNG32"), non-interlaced, without
# time stamps, so that a re-render of unchanged sources gives the same bytes.
# Afterwards run scripts/check-artwork.py to check sizes and layout.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/assets/src
out=$root/assets

need() {
  command -v "$1" >/dev/null 2>&1 || {
    echo "render-artwork: '$1' not found; install: apt-get install -y $2" >&2
    exit 1
  }
}
need rsvg-convert librsvg2-bin
need fc-list fontconfig
if command -v magick >/dev/null 2>&1; then
  im=(magick)
else
  need convert imagemagick
  im=(convert)
fi

# rsvg-convert quietly falls back to another face when one is missing, which
# would change the lettering; refuse to render without the intended faces.
for face in "DejaVu Sans:style=Bold" "DejaVu Sans:style=Book" \
            "DejaVu Sans:style=ExtraLight" "DejaVu Sans Condensed:style=Condensed Bold"; do
  if [ -z "$(fc-list "$face" family)" ]; then
    echo "render-artwork: font '$face' missing; install: apt-get install -y fonts-dejavu-core fonts-dejavu-extra" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { # name width height
  local name=$1 w=$2 h=$3
  rsvg-convert --format=png --width="$w" --height="$h" \
    --output="$tmp/$name.png" "$src/$name.svg"
  "${im[@]}" "$tmp/$name.png" -strip \
    -define png:color-type=6 -define png:bit-depth=8 \
    -define png:exclude-chunks=date,time \
    -interlace none "PNG32:$tmp/$name.out.png"
  mv "$tmp/$name.out.png" "$out/$name.png"
  echo "wrote assets/$name.png (${w}x${h})"
}

render background 1600 800
render toggle_off 1080 512
render toggle_on 1080 512
