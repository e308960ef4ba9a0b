#!/usr/bin/env bash
# Packs the release archive from the built bundles (run by the quillmoth_archive target,
# cmake/Dist.cmake). Two runs on the same built files give the same archive byte for
# byte: every entry has the same time (SOURCE_DATE_EPOCH, else the commit's time), owner
# and group 0, normalised permissions, names in byte order, and gzip stores no name or
# time. The binaries are stripped of symbols no loader needs.
#
# usage: make-archive.sh OUT.tar.gz NAME STRIP-PROGRAM SOURCE-DIR VST3-BUNDLE LV2-BUNDLE
#                        RENDERER VST3-PRESET-DIR
set -euo pipefail
export LC_ALL=C
umask 022

out=$1 name=$2 strip=$3 source=$4 vst3=$5 lv2=$6 renderer=$7 presets=$8

epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 0)}

stage=$(mktemp -d "${out%/*}/.archive.XXXXXX")
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/vst3" "$top/lv2" "$top/bin" "$top/presets"

cp -R "$vst3" "$top/vst3/"
cp -R "$lv2" "$top/lv2/"
cp "$renderer" "$top/bin/"
cp "$presets"/*.vstpreset "$top/presets/"
cp "$source/README.md" "$source/LICENSE" "$source/scripts/archive/INSTALL" "$top/"
cp "$source/scripts/archive/install.sh" "$source/scripts/archive/uninstall.sh" "$top/"

# Every ELF file: the plug-ins keep their dynamic symbols (hosts look up the entry points).
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    "$strip" --strip-unneeded "$file"
    chmod 755 "$file"
  else
    chmod 644 "$file"
  fi
done < <(find "$top" -type f -print0)
chmod 755 "$top/install.sh" "$top/uninstall.sh"
find "$top" -type d -exec chmod 755 {} +

tar --create --format=gnu --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner \
  --directory="$stage" "$name" | gzip -9 -n >"$out.partial"
mv "$out.partial" "$out"
echo "archive: $out ($(du -k "$out" | cut -f1) KiB)"
