#!/usr/bin/env bash
# Renders the editor artwork in assets/src/*.svg to the PNGs the plug-in
# embeds: the background at 1, 2 and 3 times the editor's 800 x 400
# (assets/background_1x.png, _2x, _3x; the editor draws the smallest one that
# covers every physical pixel), assets/toggle_off.png and assets/toggle_on.png.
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

render() { # source output width height
  local source=$1 name=$2 w=$3 h=$4
  rsvg-convert --format=png --width="$w" --height="$h" \
    --output="$tmp/$name.png" "$src/$source.svg"
  "${im[@]}" "$tmp/$name.png" -strip \
    -define png:color-type=6 -define png:bit-depth=8 \
    -define png:exclude-chunks=date,time \
    -interlace none "PNG32:$tmp/$name.out.png"
  mv "$tmp/$name.out.png" "$out/$name.png"
  echo "wrote assets/$name.png (${w}x${h})"
}

for scale in 1 2 3; do
  render background "background_${scale}x" $((800 * scale)) $((400 * scale))
done
render toggle_off toggle_off 1080 512
render toggle_on toggle_on 1080 512
