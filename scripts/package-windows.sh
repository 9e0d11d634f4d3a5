#!/usr/bin/env bash
# Makes, from the Windows cross-build (scripts/build-windows.sh), the installer
# TheBrummel-<version>-win64-setup.exe and the archive the-brummel-<version>-win64.zip
# for installing by hand, both in ./packages (or OUT_DIR).
# Usage: scripts/package-windows.sh [BUILD_DIR [OUT_DIR]]   (default build-windows, packages)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build-windows}" && pwd)
out=${2:-packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# unzip for the test that checks the archive; Debian's Python imaging library (for the
# system's python3) for the installer's picture; icoutils for the test that reads the
# binaries' resources.
"$root/scripts/apt-install-missing.sh" nsis zip unzip python3-pil icoutils

# BRUMMEL_PACKAGE_VERSION labels the packages otherwise (the installer test makes an
# "older version" so, to install over).
version=${BRUMMEL_PACKAGE_VERSION:-}
[ -n "$version" ] || version=$("$root/scripts/version.sh")
name="the-brummel-$version-win64"
setup="$out/TheBrummel-$version-win64-setup.exe"
archive="$out/$name.zip"

artefacts="$build/Brummel_artefacts/Release"
bundle="$artefacts/VST3/The Brummel.vst3"
standalone="$artefacts/Standalone/The Brummel.exe"
render="$build/tools/render/brummel-render.exe"
presets="$build/vst3-presets/Tessary/The Brummel"
for built in "$bundle/Contents/x86_64-win/The Brummel.vst3" "$standalone" "$render" "$presets/Default.vstpreset"; do
  [ -f "$built" ] || { echo "missing $built: run scripts/build-windows.sh first" >&2; exit 1; }
done

# One tree for both: the archive is this folder, and the installer takes its files
# from here, each part to its own place on the target machine.
# The build tree is only read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/$name"
mkdir -p "$stage/The Brummel"
cp -r --preserve=timestamps "$bundle" "$stage/"
cp --preserve=timestamps "$standalone" "$render" "$stage/The Brummel/"
# Stripped, as the Linux packages are: a third of their size is symbols and the debug
# information of the static libraries. -p keeps the linker's time in the PE header
# (rather than the time of stripping), so that the same build gives the same files.
for binary in "$stage/The Brummel.vst3/Contents/x86_64-win/The Brummel.vst3" "$stage/The Brummel/"*.exe; do
  x86_64-w64-mingw32-strip --strip-unneeded -p "$binary"
done
mkdir -p "$stage/VST3 Presets/Tessary/The Brummel"
cp "$presets"/*.vstpreset "$stage/VST3 Presets/Tessary/The Brummel/"
# Windows' own line ends for the texts a user opens in Notepad.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf LICENSE "$stage/LICENSE.txt"
crlf packaging/windows/THIRD-PARTY.txt "$stage/THIRD-PARTY.txt"
# The Windows readme in place of the Linux one.
sed "s/@VERSION@/$version/g; s/\r$//; s/$/\r/" packaging/windows/README.txt.in >"$stage/README.txt"
find "$stage" -type d -exec chmod 755 {} + && find "$stage" -type f -exec chmod 644 {} +

# The installer's file lists, made from the tree so that the uninstaller removes exactly
# what the installer wrote: per part, one list of File commands and one of Delete and
# RMDir commands (folders below the part's own, deepest first).
nsis_lists() { # part folder in the stage, its folder on Windows (an NSIS expression), list name
  local part="$stage/$1" target=$2 list="$work/$3"
  if grep -q '[$"`]' <<<"$(cd "$part" && find .)"; then
    echo "a file name in $part has a character NSIS would read as its own" >&2
    exit 1
  fi
  local dir file
  : >"$list-install.nsh"
  while IFS= read -r dir; do
    dir=${dir#.}
    echo "SetOutPath \"$target${dir//\//\\}\"" >>"$list-install.nsh"
    while IFS= read -r file; do
      echo "File \"$part$dir/$file\"" >>"$list-install.nsh"
    done < <(find "$part$dir" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
  done < <(cd "$part" && find . -type d | LC_ALL=C sort)
  (cd "$part" && find . -type f | LC_ALL=C sort) | while IFS= read -r file; do
    file=${file#.}
    echo "Delete \"$target${file//\//\\}\""
  done >"$list-uninstall.nsh"
  (cd "$part" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while IFS= read -r dir; do
    dir=${dir#.}
    echo "RMDir \"$target${dir//\//\\}\""
  done >>"$list-uninstall.nsh"
}
nsis_lists "The Brummel.vst3" '$Vst3Folder\The Brummel.vst3' vst3
nsis_lists "The Brummel" '$INSTDIR' program
nsis_lists "VST3 Presets/Tessary/The Brummel" '$PresetsFolder\Tessary\The Brummel' presets

# The product's icon for the installer, the uninstaller, the Start-menu entry and the
# entry in Windows' list of programs.
icons=resources/icons/hicolor
python3 packaging/windows/make_ico.py "$work/the-brummel.ico" \
  $icons/{16x16,24x24,32x32,48x48,64x64,256x256}/apps/the-brummel.png

# The Welcome and Finish pages' picture.
/usr/bin/python3 packaging/windows/make_wizard_bitmap.py "$work/wizard.bmp" resources/images

makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DLISTS="$work" -DOUTFILE="$setup" -DICON="$work/the-brummel.ico" \
  -DBITMAP="$work/wizard.bmp" "$root/packaging/windows/the-brummel.nsi"

rm -f "$archive"
# -X: no Unix owners or extra times; -D: no entries for folders, only files.
(cd "$work" && find "$name" | LC_ALL=C sort | zip -q -X -D "$archive" -@)
ls -1 "$setup" "$archive"
