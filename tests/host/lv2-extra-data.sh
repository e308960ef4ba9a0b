#!/usr/bin/env bash
# Another generator's files go into the bundle through the completion step: JUCE's
# generator writes a fresh bundle beside a copy of the built library, the completion
# step adds the files of tests/host/lv2-extra, and the result must validate and still
# describe the plug-in, with the extra preset listed in the manifest.
# Usage: lv2-extra-data.sh LIBRARY GENERATOR PYTHON URI VERSION
set -euo pipefail

library=$1 generator=$2 python=$3 uri=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bundle.lv2"
cp "$library" "$work/bundle.lv2/"
(cd "$work" && "$generator" "$work/bundle.lv2/$(basename "$library")" >/dev/null)

"$python" "$root/cmake/complete-lv2-bundle.py" "$work/bundle.lv2" --uri "$uri" \
  --licence "https://quillmoth.example/licence" --extra "$here/lv2-extra"

[ -f "$work/bundle.lv2/presets.ttl" ] || { echo "lv2-extra-data: presets.ttl was not copied" >&2; exit 1; }
bash "$here/lv2-validate.sh" "$work/bundle.lv2"
"$python" "$here/lv2-data.py" "$work/bundle.lv2" --uri "$uri" --version "$version"
LV2_PATH="$work:/usr/lib/lv2" lv2info "$uri" | grep -A2 "Presets:" | grep -qw "Jet" ||
  { echo "lv2-extra-data: lv2info does not list the added preset" >&2; exit 1; }
echo "lv2-extra-data: the added preset is listed"
