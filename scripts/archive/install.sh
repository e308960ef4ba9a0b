#!/bin/sh
# Installs the Quillmoth Analog Flanger from this unpacked archive, or removes it again.
#
#   ./install.sh              for you: ~/.vst3, ~/.lv2, ~/.local/bin and the VST3
#                             presets in ~/.vst3/presets/Quillmoth Audio/Quillmoth Analog Flanger
#   sudo ./install.sh --system
#                             for everyone: /usr/local/lib/vst3, /usr/local/lib/lv2,
#                             /usr/local/bin, /usr/local/share/vst3/presets/...
#   ./install.sh --prefix DIR the same layout as --system under DIR
#   ./uninstall.sh [--system | --prefix DIR]
#                             removes exactly what the same install put there
#
# The plug-ins in this archive are built for one processor (see the archive's name);
# installing them on another one is refused unless --any-arch is given.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
vst3_bundle="Quillmoth Analog Flanger.vst3"
lv2_bundle="Quillmoth Analog Flanger.lv2"
program=quillmoth-render
preset_subfolder="Quillmoth Audio/Quillmoth Analog Flanger"

usage() {
  sed -n '2,15p' "$here/install.sh" | sed 's/^# \{0,1\}//'
}

action=install
[ "$(basename "$0")" = uninstall.sh ] && action=uninstall
prefix=""
any_arch=0
while [ $# -gt 0 ]; do
  case $1 in
    --system) prefix=/usr/local ;;
    --prefix)
      [ $# -ge 2 ] && [ -n "$2" ] || { echo "$0: --prefix needs a folder" >&2; exit 2; }
      prefix=$2
      shift ;;
    --uninstall) action=uninstall ;;
    --any-arch) any_arch=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "$0: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

if [ -n "$prefix" ]; then
  vst3_dir=$prefix/lib/vst3
  lv2_dir=$prefix/lib/lv2
  bin_dir=$prefix/bin
  preset_dir=$prefix/share/vst3/presets/$preset_subfolder
else
  [ -n "${HOME:-}" ] || { echo "$0: HOME is not set" >&2; exit 1; }
  vst3_dir=$HOME/.vst3
  lv2_dir=$HOME/.lv2
  bin_dir=$HOME/.local/bin
  preset_dir=$HOME/.vst3/presets/$preset_subfolder
fi

# The archive's processor is named in the VST3 bundle's binary folder (e.g. aarch64-linux).
built_for=$(cd "$here/vst3/$vst3_bundle/Contents" && for d in *-linux; do echo "${d%-linux}"; done)
if [ "$action" = install ] && [ "$any_arch" -eq 0 ] && [ "$built_for" != "$(uname -m)" ]; then
  echo "$0: these plug-ins are built for $built_for, this machine is $(uname -m);" >&2
  echo "  take the archive for $(uname -m), or give --any-arch to install them all the same" >&2
  exit 1
fi

# Removes a folder's contents that this archive installs, then the folder if it is ours.
remove_installed() {
  removed=0
  for path in "$vst3_dir/$vst3_bundle" "$lv2_dir/$lv2_bundle" "$bin_dir/$program"; do
    if [ -e "$path" ]; then
      rm -rf "$path"
      echo "  removed $path"
      removed=1
    fi
  done
  for preset in "$here"/presets/*.vstpreset; do
    target=$preset_dir/$(basename "$preset")
    if [ -e "$target" ]; then
      rm -f "$target"
      removed=1
    fi
  done
  # The presets' own folders (company, then product) go when nothing else is in them.
  rmdir "$preset_dir" 2>/dev/null && echo "  removed $preset_dir" && removed=1
  rmdir "$(dirname "$preset_dir")" 2>/dev/null || true
  return 0
}

if [ "$action" = uninstall ]; then
  echo "Removing Quillmoth Analog Flanger:"
  remove_installed
  [ "$removed" -eq 1 ] || echo "  nothing was installed there"
  exit 0
fi

# A new version replaces an old one whole, so no file of the old bundle is left over.
remove_installed >/dev/null
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir" "$preset_dir"
cp -R "$here/vst3/$vst3_bundle" "$vst3_dir/"
cp -R "$here/lv2/$lv2_bundle" "$lv2_dir/"
cp "$here/bin/$program" "$bin_dir/"
cp "$here"/presets/*.vstpreset "$preset_dir/"

echo "Installed Quillmoth Analog Flanger ($built_for):"
echo "  VST3:     $vst3_dir/$vst3_bundle"
echo "  LV2:      $lv2_dir/$lv2_bundle"
echo "  Renderer: $bin_dir/$program"
echo "  Presets:  $preset_dir (VST3; the LV2 bundle carries its own)"
case ":${PATH:-}:" in
  *":$bin_dir:"*) ;;
  *) echo "  ($bin_dir is not on your PATH: add it to run $program by name)" ;;
esac
echo "Rescan plug-ins in your host to see it. Remove it with: $here/uninstall.sh${prefix:+ --prefix $prefix}"
