#!/usr/bin/env bash
# Validates the built LV2 bundle's description (both plug-ins, the editor, the presets)
# against LV2's own schemas with lv2_validate, which must report nothing.
# Usage: lv2_validate_test.sh ".../The Brummel.lv2/libThe Brummel.so"
set -u
library="$1"
bundle=$(cd "$(dirname "$library")" && pwd)

command -v lv2_validate >/dev/null || { echo "FAIL lv2_validate is missing (lv2-dev)"; exit 1; }
command -v sord_validate >/dev/null || { echo "FAIL sord_validate is missing (sordi)"; exit 1; }

# lv2_validate splits its arguments on blanks, and the bundle's name has one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bundle"/*.ttl "$work/"
ls "$work"/ui.ttl "$work"/dsp.ttl "$work"/manifest.ttl >/dev/null || { echo "FAIL the bundle lacks a description file"; exit 1; }

lv2_validate "$work"/*.ttl >"$work/report" 2>&1
status=$?
# It ends with "Found N errors ..." and reports each error and warning on a line of its own.
if [ "$status" != 0 ] || ! grep -q '^Found 0 errors' "$work/report" || grep -Eqi '(error|warning):' "$work/report"; then
  cat "$work/report"
  echo "FAIL lv2_validate (status $status)"
  exit 1
fi
echo "lv2_validate: $(ls "$work"/*.ttl | wc -l) files, no errors or warnings"
