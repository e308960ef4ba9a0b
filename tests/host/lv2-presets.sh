#!/usr/bin/env bash
# Checks with Debian's lv2info that the LV2 bundle lists exactly the factory presets of
# the preset source, each under its name, and no preset without a label.
# Usage: lv2-presets.sh BUNDLE_DIR PRESET_SOURCE
set -euo pipefail

bundle=${1:?usage: lv2-presets.sh BUNDLE_DIR PRESET_SOURCE}
source=${2:?usage: lv2-presets.sh BUNDLE_DIR PRESET_SOURCE}

report=$(LV2_PATH="$(cd "$bundle/.." && pwd)" lv2info urn:quillmoth:analog-flanger 2>&1)
# lv2info prints "Presets:" and then one label per line, indented, up to a blank line.
listed=$(awk '/^\tPresets:/ { inside = 1; next } inside && NF == 0 { exit } inside { sub(/^[ \t]+/, ""); print }' \
  <<<"$report" | sort)
expected=$(python3 -c 'import json, sys; print("\n".join(p["name"] for p in json.load(open(sys.argv[1]))["presets"]))' \
  "$source" | sort)

if grep "has no rdfs:label" <<<"$report"; then
  echo "lv2-presets: a preset without a label" >&2
  exit 1
fi
if [ "$listed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$listed") || true
  echo "lv2-presets: lv2info lists other presets than the source (< source, > bundle)" >&2
  exit 1
fi
echo "lv2-presets: $(wc -l <<<"$listed") presets listed with their names"
