#!/usr/bin/env bash
# A release archive as a user gets it: its contents and their order, owners and times;
# install.sh into an empty home puts exactly the archive's plug-ins, renderer and presets
# where hosts look (and, with --prefix, into the system layout), refuses a foreign
# processor's archive unless told, and uninstall.sh then removes every file again.
# With a host test program (and the emulator it needs) the installed copies are loaded
# and the installed renderer is run.
#
# usage: install-archive.sh ARCHIVE [HOST-CONFORMANCE-PROGRAM [EMULATOR...]]
set -euo pipefail

archive=$1
host_program=${2:-}
shift $(($# < 2 ? $# : 2))
emulator=("$@")

fail() {
  echo "FAILED: $*"
  exit 1
}

[ -f "$archive" ] || fail "no archive at $archive (build the quillmoth_archive target)"
name=$(basename "$archive" .tar.gz)
arch=${name##*-linux-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- contents ---------------------------------------------------------------------------
listing=$(tar -tvzf "$archive")
names=$(tar -tzf "$archive")
[ "$(printf '%s\n' "$names" | cut -d/ -f1 | sort -u)" = "$name" ] || fail "not everything is in the folder $name/"
[ "$(printf '%s\n' "$names" | LC_ALL=C sort)" = "$names" ] || fail "the entries are not in name order"
owners=$(awk '{print $2}' <<<"$listing" | sort -u)
[ "$owners" = "0/0" ] || fail "entries owned by $owners, not 0/0"
[ "$(awk '{print $4, $5}' <<<"$listing" | sort -u | wc -l)" -eq 1 ] || fail "entries carry different times"

mkdir "$tmp/unpacked"
tar -xzf "$archive" -C "$tmp/unpacked"
top=$tmp/unpacked/$name
vst3="Quillmoth Analog Flanger.vst3"
lv2="Quillmoth Analog Flanger.lv2"
for f in README.md LICENSE INSTALL install.sh uninstall.sh "vst3/$vst3/Contents/$arch-linux/Quillmoth Analog Flanger.so" \
  "vst3/$vst3/Contents/Resources/moduleinfo.json" "lv2/$lv2/manifest.ttl" bin/quillmoth-render; do
  [ -e "$top/$f" ] || fail "the archive has no $f"
done
presets=$(find "$top/presets" -name '*.vstpreset' | wc -l)
[ "$presets" -ge 1 ] || fail "the archive has no VST3 presets"
[ "$(ls "$top/vst3/$vst3/Contents" | grep -c -- '-linux$')" -eq 1 ] || fail "more than one binary folder in the VST3 bundle"

# Every binary is built for the archive's processor.
case $arch in
  x86_64) machine="Advanced Micro Devices X86-64" ;;
  aarch64) machine="AArch64" ;;
  *) fail "unknown processor $arch in the archive's name" ;;
esac
elves=0
while IFS= read -r -d '' file; do
  if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
    elves=$((elves + 1))
    got=$(LC_ALL=C readelf -h "$file" | sed -n 's/^ *Machine: *//p')
    [ "$got" = "$machine" ] || fail "${file#"$top/"} is built for $got, not $machine"
  fi
done < <(find "$top" -type f -print0)
[ "$elves" -ge 3 ] || fail "expected the VST3, the LV2 and the renderer binaries, found $elves"

# --- installing ---------------------------------------------------------------------------
preset_folder="Quillmoth Audio/Quillmoth Analog Flanger"
foreign=()
[ "$arch" = "$(uname -m)" ] || foreign=(--any-arch)

expected_files() { # base of the vst3, lv2, bin and preset folders
  local vst3_dir=$1 lv2_dir=$2 bin_dir=$3 preset_dir=$4
  (cd "$top/vst3" && find . -type f) | sed "s|^\.|$vst3_dir|"
  (cd "$top/lv2" && find . -type f) | sed "s|^\.|$lv2_dir|"
  (cd "$top/bin" && find . -type f) | sed "s|^\.|$bin_dir|"
  (cd "$top/presets" && find . -type f) | sed "s|^\.|$preset_dir|"
}

check_installed() { # root, then the folders as for expected_files
  local root=$1
  shift
  diff <(expected_files "$@" | LC_ALL=C sort) <(find "$root" -type f -o -type l | LC_ALL=C sort) ||
    fail "the installed files are not exactly the archive's (< expected, > found)"
  # Same bytes as in the archive.
  cmp "$top/bin/quillmoth-render" "$3/quillmoth-render"
  cmp "$top/vst3/$vst3/Contents/$arch-linux/Quillmoth Analog Flanger.so" "$1/$vst3/Contents/$arch-linux/Quillmoth Analog Flanger.so"
  [ -x "$3/quillmoth-render" ] || fail "the installed renderer is not executable"
}

home=$tmp/home
mkdir "$home"
if [ ${#foreign[@]} -gt 0 ]; then
  if HOME=$home "$top/install.sh" >"$tmp/refused.log" 2>&1; then
    fail "install.sh installed a $arch archive on $(uname -m) without --any-arch"
  fi
  grep -q "built for $arch" "$tmp/refused.log" || fail "install.sh refused without naming the processor: $(cat "$tmp/refused.log")"
  [ -z "$(ls -A "$home")" ] || fail "the refused install left files behind"
fi

HOME=$home "$top/install.sh" "${foreign[@]}" | tee "$tmp/install.log"
grep -q "$home/.vst3/$vst3" "$tmp/install.log" || fail "install.sh does not say where the VST3 went"
check_installed "$home" "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.vst3/presets/$preset_folder"

# Installing again (an update) leaves the same files, nothing twice.
HOME=$home "$top/install.sh" "${foreign[@]}" >/dev/null
check_installed "$home" "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.vst3/presets/$preset_folder"

if [ -n "$host_program" ]; then
  QUILLMOTH_VST3_BUNDLE="$home/.vst3/$vst3" QUILLMOTH_LV2_BUNDLE="$home/.lv2/$lv2" \
    "${emulator[@]}" "$host_program" --gtest_brief=1 || fail "the installed plug-ins do not pass the host tests"
  version=$("${emulator[@]}" "$home/.local/bin/quillmoth-render" --version) || fail "the installed renderer does not run"
  release=${name#quillmoth-analog-flanger-}
  [[ $version == *"${release%-linux-*}"* ]] || fail "the installed renderer says '$version', the archive is $name"
fi

HOME=$home "$top/uninstall.sh" | tee "$tmp/uninstall.log"
left=$(find "$home" -type f -o -type l)
[ -z "$left" ] || fail "uninstall.sh left files behind: $left"
# Only the shared plug-in folders themselves stay (other plug-ins live there too).
diff <(printf '%s\n' .local .local/bin .lv2 .vst3 .vst3/presets) <(cd "$home" && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "uninstall.sh left other folders than the shared plug-in folders"

# The system layout under a prefix, and its removal.
prefix=$tmp/prefix
"$top/install.sh" --prefix "$prefix" "${foreign[@]}" >/dev/null
check_installed "$prefix" "$prefix/lib/vst3" "$prefix/lib/lv2" "$prefix/bin" "$prefix/share/vst3/presets/$preset_folder"
"$top/uninstall.sh" --prefix "$prefix" >/dev/null
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "uninstall.sh --prefix left files behind: $left"

echo "$name: contents, install, update, uninstall and the prefix layout as expected"
