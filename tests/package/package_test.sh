#!/usr/bin/env bash
# The Debian package and the portable archive, made with cpack from the build: the
# package's fields and files and lintian's verdict; the archive's one folder, its
# install.sh into a temporary HOME, the bundles loading from there, and uninstall.sh
# leaving that HOME as it was. Installing the package itself is scripts/check-package.sh.
# Usage: package_test.sh BUILD_DIR HOST_PROGRAM VERSION
set -u
build="$1" host="$2" version="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
. "$(dirname "$0")/tree_checks.sh"

cpack_run() { # generator
  cpack --config "$build/CPackConfig.cmake" -G "$1" -B "$work/$1" >"$work/cpack-$1.log" 2>&1 \
    || { echo "FAIL cpack -G $1: $(tail -n 20 "$work/cpack-$1.log")"; exit 1; }
}

# --- the Debian package
cpack_run DEB
deb="$work/DEB/the-brummel_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL no $deb: $(ls "$work/DEB")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = the-brummel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
depends=$(field Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
# Computed from the binaries, and those JUCE opens at run time.
for dependency in libc6 libstdc++6 libfftw3-single3 libasound2 libfreetype6 libx11-6 libxext6 libxinerama1 \
  libxrandr2 libxcursor1 libxss1 libfontconfig1; do
  grep -qxF "$dependency" <<<"$depended" || fail "Depends lacks $dependency: $depends"
done
grep -q libjack <<<"$(field Recommends)" || fail "Recommends lacks JACK: $(field Recommends)"

listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c"
outside=$(awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' <<<"$listing" | grep -vE '^\./(usr/)?$' | grep -v '^\./usr/')
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
mkdir "$work/deb-tree"
dpkg-deb -x "$deb" "$work/deb-tree"
expect_tree "$work/deb-tree/usr" "the package" </dev/null
unstripped=$(find "$work/deb-tree" -type f -exec file {} + | grep 'ELF.*not stripped')
[ -z "$unstripped" ] || fail "unstripped binaries in the package: $unstripped"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
echo "lintian:"; sed 's/^/  /' "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi

# --- the archive
cpack_run TGZ
archive="$work/TGZ/the-brummel-$version-linux-x86_64.tar.gz"
[ -f "$archive" ] || { echo "FAIL no $archive: $(ls "$work/TGZ")"; exit 1; }
tops=$(tar -tzf "$archive" | cut -d/ -f1 | sort -u)
[ "$tops" = "the-brummel-$version-linux-x86_64" ] || fail "the archive does not unpack to one folder: $tops"
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
folder="$work/unpacked/the-brummel-$version-linux-x86_64"
printf 'install.sh\nuninstall.sh\n' | expect_tree "$folder" "the archive"

# A HOME with things of its own in the same folders, which must survive.
home="$work/home"
mkdir -p "$home/.lv2/other.lv2" "$home/.local/bin" "$home/.config"
echo "# another plug-in" >"$home/.lv2/other.lv2/manifest.ttl"
echo keep >"$home/.local/bin/other"
snapshot() { (cd "$home" && find . -printf '%y %m %s %p\n' | LC_ALL=C sort); }
before=$(snapshot)

as_user() { env -i HOME="$home" PATH=/usr/bin:/bin "$@"; }
# Twice: the second replaces the first.
for run in 1 2; do
  as_user sh "$folder/install.sh" >"$work/install.log" 2>&1 || fail "install.sh (run $run): $(cat "$work/install.log")"
done
for file in ".vst3/The Brummel.vst3/Contents/x86_64-linux/The Brummel.so" ".lv2/The Brummel.lv2/manifest.ttl" \
  .local/bin/the-brummel .local/bin/brummel-render .local/share/applications/the-brummel.desktop \
  .local/share/icons/hicolor/256x256/apps/the-brummel.png .local/share/man/man1/brummel-render.1.gz \
  .local/share/doc/the-brummel/copyright ".vst3/presets/Tessary/The Brummel/Front Vocal.vstpreset"; do
  [ -f "$home/$file" ] || fail "install.sh did not install ~/$file"
done
desktop="$home/.local/share/applications/the-brummel.desktop"
desktop-file-validate "$desktop" || fail "the installed desktop entry does not validate"
grep -qxF "Exec=\"$home/.local/bin/the-brummel\"" "$desktop" || fail "the desktop entry's Exec: $(grep ^Exec "$desktop")"
[ "$(as_user "$home/.local/bin/brummel-render" --version)" = "brummel-render $version" ] || fail "the installed brummel-render"
expect_lv2_listed "$home/.lv2"
HOME="$home" expect_hosted "$host" "$home/.vst3" "$home/.lv2"

as_user sh "$folder/uninstall.sh" >"$work/uninstall.log" 2>&1 || fail "uninstall.sh: $(cat "$work/uninstall.log")"
after=$(snapshot)
[ "$before" = "$after" ] || fail "uninstall.sh left HOME changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"

echo "package and archive: $failures failures"
[ "$failures" = 0 ]
