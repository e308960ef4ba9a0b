#!/usr/bin/env bash
# Validates the built LV2 bundle's Turtle files with Debian's lv2_validate and fails
# on every reported problem except the known ones that JUCE's Turtle generator writes
# into every bundle (we cannot change that output without patching JUCE):
#   - doap:maintainer and doap:release on the plug-in, which is not typed doap:Project
#   - ui:noUserResize listed as the UI's extension data
#   - opts:interface listed as an optional feature of the UI
#   - lv2:portProperty on patch parameters (toggled/enumeration switches)
#   - the "Program" state property of the default preset, which has no definition or label
# Usage: lv2-validate.sh BUNDLE_DIR
set -euo pipefail

bundle=${1:?usage: lv2-validate.sh BUNDLE_DIR}
uri='urn:quillmoth:analog-flanger'
lv2core='http://lv2plug.in/ns/lv2core#'

# lv2_validate splits its arguments at spaces, and the bundle's name has some: it is
# reached through a link without them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$work/bundle"

shopt -s nullglob
ttl=("$work"/bundle/*.ttl)
if [ "${#ttl[@]}" -eq 0 ]; then
  echo "lv2-validate: no .ttl files in $bundle" >&2
  exit 1
fi

# Its exit status only says whether it found errors; the report says which.
report=$(lv2_validate "${ttl[@]}" 2>&1) || true

if ! grep -Eq '^Found [0-9]+ errors? among [0-9]+ files' <<<"$report"; then
  echo "$report"
  echo "lv2-validate: lv2_validate gave no summary" >&2
  exit 1
fi
if grep -F "Skipping file $work/" <<<"$report"; then
  echo "lv2-validate: lv2_validate could not read the bundle" >&2
  exit 1
fi

# Joins each problem (a message line followed by its subject, predicate and object)
# into one line: "kind: message | subject | predicate | object".
problems=$(awk '
  function flush() { if (entry != "") print entry; entry = "" }
  /^(error|warning): / { flush(); entry = $0; next }
  /^(Found|Skipping) / { flush(); next }
  /^[ \t]/ && entry != "" && NF > 0 { sub(/^[ \t]+/, ""); entry = entry " | " $0; next }
  NF > 0 { flush(); print }
  END { flush() }
' <<<"$report")

known=(
  "^error: Subject not in domain <http://usefulinc.com/ns/doap#Project> \| $uri \| http://usefulinc.com/ns/doap#(maintainer|release) \| "
  "^error: Object not in range <${lv2core}ExtensionData> \| $uri:UI \| ${lv2core}extensionData \| http://lv2plug.in/ns/extensions/ui#noUserResize$"
  "^error: Object not in range <${lv2core}Feature> \| $uri:UI \| ${lv2core}optionalFeature \| http://lv2plug.in/ns/ext/options#interface$"
  "^error: Subject not in domain <${lv2core}Port> \| $uri:[A-Za-z]+ \| ${lv2core}portProperty \| ${lv2core}(toggled|enumeration)$"
  "^error: Use of undefined property \| [^|]+ \| $uri:Program \| "
  "^error: Property <$uri:Program> has no label \| "
)

unknown=0
known_count=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  matched=0
  for pattern in "${known[@]}"; do
    if grep -Eq -- "$pattern" <<<"$line"; then
      matched=1
      break
    fi
  done
  if [ "$matched" -eq 1 ]; then
    known_count=$((known_count + 1))
  else
    unknown=$((unknown + 1))
    echo "unexpected: $line"
  fi
done <<<"$problems"

echo "lv2-validate: $known_count known generator problems, $unknown unexpected"
[ "$unknown" -eq 0 ]
