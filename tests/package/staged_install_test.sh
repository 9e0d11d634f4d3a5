#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR) under a prefix of its own: exactly the
# expected files, nothing outside the prefix, the bundles as the build made them and
# loading from there, the desktop entry and manual pages valid, one version everywhere.
# Usage: staged_install_test.sh BUILD_DIR HOST_PROGRAM VST3_LIBRARY LV2_LIBRARY VERSION
set -u
build="$1" host="$2" version="$5"
vst3_bundle=$(cd "$(dirname "$3")/../.." && pwd)
lv2_bundle=$(cd "$(dirname "$4")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
. "$(dirname "$0")/tree_checks.sh"

prefix=/opt/the-brummel-staged
stage="$work/stage"
root="$stage$prefix"
if ! DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "FAIL cmake --install: $(tail -n 20 "$work/install.log")"
  exit 1
fi

outside=$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) -printf '/%P\n' | grep -v "^$prefix/")
[ -z "$outside" ] || fail "written outside the prefix: $outside"
expect_tree "$root" "the staged install" </dev/null
expect_build_bundles "$root" "$vst3_bundle" "$lv2_bundle"

# The desktop entry starts the installed Standalone and names an installed icon.
desktop="$root/share/applications/the-brummel.desktop"
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
[ -x "$root/bin/$(sed -n 's/^Exec=//p' "$desktop")" ] || fail "the desktop entry's Exec is not an installed program"
[ -f "$root/share/icons/hicolor/48x48/apps/$(sed -n 's/^Icon=//p' "$desktop").png" ] || fail "the desktop entry's Icon is not installed"

# The manual pages render without a warning; --help and the manual name the same options.
for page in brummel-render the-brummel; do
  warnings=$(LC_ALL=C MANWIDTH=100 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
render="$root/bin/brummel-render"
options() { grep -oE -- '--[a-z][a-z-]*' | LC_ALL=C sort -u; }
in_help=$("$render" --help | options)
in_manual=$(LC_ALL=C MANWIDTH=200 man -l "$root/share/man/man1/brummel-render.1.gz" 2>/dev/null | col -b | options)
[ -n "$in_help" ] && [ "$in_help" = "$in_manual" ] \
  || fail "brummel-render --help and its manual differ: $(diff <(echo "$in_help") <(echo "$in_manual") | grep '^[<>]' | tr '\n' ' ')"

# One version: the renderer, its manual, the LV2 description and the VST3 as a host reads it.
[ "$("$render" --version)" = "brummel-render $version" ] || fail "--version says: $("$render" --version)"
zcat "$root/share/man/man1/brummel-render.1.gz" | grep -q "^\.TH .*\"The Brummel $version\"" || fail "the manual's header lacks $version"
zcat "$root/share/doc/the-brummel/changelog.gz" | head -n 1 | grep -qF "the-brummel ($version)" || fail "the changelog's first entry is not $version"
IFS=. read -r _ minor micro <<<"$version"
ttl="$root/lib/lv2/The Brummel.lv2/dsp.ttl"
[ "$(grep -c "doap:revision \"$version\"" "$ttl")" = 2 ] || fail "dsp.ttl: doap:revision is not $version for both plug-ins"
[ "$(grep -c "lv2:minorVersion $minor ;" "$ttl")" = 2 ] && [ "$(grep -c "lv2:microVersion $micro ;" "$ttl")" = 2 ] \
  || fail "dsp.ttl: lv2:minorVersion/microVersion are not those of $version"

# The installed bundles load: lilv from LV2_PATH, JUCE's hosting from the staged folders.
expect_lv2_listed "$root/lib/lv2"
expect_hosted "$host" "$root/lib/vst3" "$root/lib/lv2"
grep -q "version \"$version\"" "$work/vst3-hosted.log" || fail "the VST3's version is not $version"

"$render" --preset "Front Vocal" "$work/demo.wav" >"$work/render.log" 2>&1 && [ -s "$work/demo.wav" ] \
  || fail "the installed brummel-render: $(cat "$work/render.log")"

echo "staged install under $prefix: $(tree_of "$root" | wc -l) entries, $failures failures"
[ "$failures" = 0 ]
