#!/usr/bin/env bash
# Validates the built LV2 bundle's Turtle files against the LV2 specification installed
# on the machine, twice: with Debian's lv2_validate, and with sord_validate given every
# schema file of the installed LV2 specification (lv2-dev's own list, not lv2_validate's
# fixed one). Any error or warning from either fails.
# Usage: lv2-validate.sh BUNDLE_DIR
set -euo pipefail

bundle=${1:?usage: lv2-validate.sh BUNDLE_DIR}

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

# Their exit status only says whether they found errors; the report says which, and
# also lists warnings and files they could not read.
check() { # name, report
  local name=$1 report=$2
  if ! grep -Eq '^Found [0-9]+ errors? among [0-9]+ files' <<<"$report"; then
    echo "$report"
    echo "lv2-validate: $name gave no summary" >&2
    return 1
  fi
  local problems
  problems=$(grep -E "^(error|warning): |^Skipping file $work/" <<<"$report" || true)
  if [ -n "$problems" ]; then
    echo "$report"
    echo "lv2-validate: $name reports $(grep -c . <<<"$problems") problems" >&2
    return 1
  fi
  echo "lv2-validate: $name: $(grep -E '^Found' <<<"$report")"
}

status=0
check lv2_validate "$(lv2_validate "${ttl[@]}" 2>&1 || true)" || status=1

# The native package: an Arm build machine may hold lv2-dev for arm64 beside it.
mapfile -t schemas < <(dpkg -L "lv2-dev:$(dpkg --print-architecture)" | grep -E '^/usr/lib/lv2/.*\.ttl$' | sort)
if [ "${#schemas[@]}" -eq 0 ]; then
  echo "lv2-validate: the LV2 specification's schema files were not found (package lv2-dev)" >&2
  exit 1
fi
check sord_validate "$(sord_validate "${schemas[@]}" "${ttl[@]}" 2>&1 || true)" || status=1
exit "$status"
