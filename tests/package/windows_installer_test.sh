#!/usr/bin/env bash
# The Windows installer and archive (scripts/package-windows.sh) made from the Windows
# cross-build and tried under Wine in a throwaway prefix: the archive's files; a silent
# install with no part chosen refuses and leaves the prefix as it was; a silent install
# for all users (/S) of an older version and then of this one writes exactly the
# expected files into the prefix, the build's own, and the uninstall entry into the
# 64-bit registry; the installed renderer runs; an Explorer window on the installation's
# folder does not stop an install, but while the installed Standalone runs the silent
# installer and uninstaller refuse and change nothing; the entry's silent
# uninstall leaves the prefix as it was, with a plug-in of someone else's in the VST3
# folder and a preset the user saved among the factory's untouched; then the same for the current user alone
# (/CurrentUser): the per-user folders, the entry under HKCU, none under HKLM, and the
# prefix as it was after its uninstall. Needs a display (run it under scripts/on-virtual-display.sh).
# Usage: windows_installer_test.sh [BUILD_DIR [WORK_DIR]]
#        (default build-windows, and BUILD_DIR/package-test for the prefix and packages)
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
work=${2:-$build/package-test}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
version=$("$root/scripts/version.sh")

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: the installer needs neither, and fetching them would stall.
export WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1' EXIT
on_windows() { timeout 120 wine "$@"; }
# wine returns when the program does; its children (the uninstaller's copy) may run on.
settle() { timeout 120 wineserver -w; }
# reg query exits 0 for a key it found and 1 for one it did not; anything else is Wine's
# reg.exe failing on its own (now and then it crashes on its way out), and it is asked again.
registry_query() { # key; prints what reg printed, exits as it did
  local status attempt
  for attempt in 1 2 3; do
    on_windows reg query "$1" >"$work/reg-attempt.log" 2>&1
    status=$?
    [ "$status" -le 1 ] && break
    echo "note: reg query $1 exited with $status (attempt $attempt)" >&2
  done
  cat "$work/reg-attempt.log"
  return "$status"
}

artefacts="$build/Brummel_artefacts/Release"
bundle="$artefacts/VST3/The Brummel.vst3"
presets="$build/vst3-presets/Tessary/The Brummel"

# What the installer puts under C:\, relative to it; the bundle stands as its folder
# with a trailing slash and is compared with the build's. The presets are those the
# Linux packages install.
expected_installed=$( (cat "$here/windows-installed-files.txt"
  sed -n 's#^share/vst3/presets/#ProgramData/VST3 Presets/#p' "$here/installed-files.txt") | LC_ALL=C sort)

# A built binary as the packages hold it: stripped, the linker's time kept.
as_packaged() { # built binary; prints the stripped copy's path
  mkdir -p "$work/stripped"
  local copy
  copy="$work/stripped/$(basename "$1")"
  x86_64-w64-mingw32-strip --strip-unneeded -p -o "$copy" "$1"
  echo "$copy"
}
dll="Contents/x86_64-win/The Brummel.vst3"
same_bundle() { # a packaged bundle: the build's, with its binary as packaged
  diff -r -x "$(basename "$dll")" "$bundle" "$1" >/dev/null && cmp -s "$(as_packaged "$bundle/$dll")" "$1/$dll"
}

tree_of() { # folder: its files, relative, a VST3 bundle as its folder
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n') |
    sed -E 's#^(([^/]+/)*[^/]+\.vst3)/.*#\1/#' | LC_ALL=C sort -u
}

if ! "$root/scripts/package-windows.sh" "$build" "$work/packages" >"$work/package.log" 2>&1; then
  echo "FAIL scripts/package-windows.sh: $(tail -n 20 "$work/package.log")"
  exit 1
fi
setup="$work/packages/TheBrummel-$version-win64-setup.exe"
archive="$work/packages/the-brummel-$version-win64.zip"
for made in "$setup" "$archive"; do
  [ -f "$made" ] || { echo "FAIL no $made: $(ls "$work/packages")"; exit 1; }
done
# The same, labelled an older version, to install over.
older_version=0.9.0
if ! BRUMMEL_PACKAGE_VERSION=$older_version "$root/scripts/package-windows.sh" "$build" "$work/older" >"$work/package-older.log" 2>&1; then
  echo "FAIL scripts/package-windows.sh for $older_version: $(tail -n 20 "$work/package-older.log")"
  exit 1
fi
older_setup="$work/older/TheBrummel-$older_version-win64-setup.exe"

# --- the archive: one folder, the same files as the installer's (without the uninstaller,
# the Start-menu entry and its icon) and the Windows readme, which names each thing at
# its top
folder="the-brummel-$version-win64"
tops=$(unzip -Z1 "$archive" | cut -d/ -f1 | sort -u)
[ "$tops" = "$folder" ] || fail "the archive does not unpack to one folder: $tops"
unzip -q "$archive" -d "$work/unpacked"
expected_archive=$( (grep -v -e '/Uninstall.exe$' -e '\.lnk$' -e '\.ico$' <<<"$expected_installed" | sed -E \
    -e 's#^Program Files/Common Files/VST3/##' \
    -e 's#^Program Files/Tessary/The Brummel/([^/]+\.(txt|md))$#\1#' \
    -e 's#^Program Files/Tessary/##' -e 's#^ProgramData/##') | LC_ALL=C sort)
got=$(tree_of "$work/unpacked/$folder")
[ "$got" = "$expected_archive" ] || fail "the archive holds other files than expected (< missing, > unexpected):
$(diff <(echo "$expected_archive") <(echo "$got") | grep '^[<>]')"
same_bundle "$work/unpacked/$folder/The Brummel.vst3" || fail "the archive's VST3 bundle differs from the build's"
readme="$work/unpacked/$folder/README.txt"
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt lacks Windows' line ends"
while IFS= read -r top; do
  [ "$top" = README.txt ] || grep -qF "$top" "$readme" || fail "README.txt does not say where $top goes"
done < <(cd "$work/unpacked/$folder" && ls -1)
# What a Windows user needs to know, and no Linux text.
for needed in 'Programs\Common\VST3' 'Uninstall' '/CurrentUser' '/COMPONENTS=' 'Wine' 'code-signed' 'ASIO'; do
  grep -qF -- "$needed" "$readme" || fail "README.txt does not mention $needed"
done
grep -qiE 'apt|debian package|\.deb|man page|```' "$readme" && fail "README.txt has Linux instructions"

# --- the installer, in a new prefix
start=$SECONDS
timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 || { echo "FAIL wineboot: $(tail -n 20 "$work/wineboot.log")"; exit 1; }
settle
echo "Wine prefix made in $((SECONDS - start)) s"
c="$WINEPREFIX/drive_c"
# Wine links the user's Documents to the Linux home; a folder of the prefix's own keeps
# the per-user presets in the prefix.
user_dir=users/$(basename "$(winepath -u "$(on_windows cmd /c echo %USERPROFILE% | tr -d '\r')")")
if [ -L "$c/$user_dir/Documents" ]; then
  rm "$c/$user_dir/Documents"
  mkdir "$c/$user_dir/Documents"
fi
# Someone else's plug-in, which must outlive our uninstaller.
foreign="$c/Program Files/Common Files/VST3/Other.vst3/Contents/x86_64-win/Other.vst3"
mkdir -p "$(dirname "$foreign")"
echo "another plug-in" >"$foreign"
# Every file and folder but Windows' own and the temporary files (where the uninstaller
# runs a copy of itself, which Windows removes at the next start).
snapshot() { (cd "$c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune \
  -o -type f -printf 'f %s %p\n' -o -printf '%y %p\n') | LC_ALL=C sort; }
before=$(snapshot)
before_files=$(tree_of "$c")

# Nothing chosen: refused, with its own exit code, and nothing written.
on_windows "$setup" /S /COMPONENTS= >"$work/setup.log" 2>&1
refused=$?
settle
[ "$refused" = 2 ] || fail "the installer /S /COMPONENTS= (no part) exited with $refused, not 2"
[ "$(snapshot)" = "$before" ] || fail "the installer with no part chosen changed the prefix:
$(diff <(echo "$before") <(snapshot) | grep '^[<>]' | head)"
registry_query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TheBrummel' >/dev/null 2>&1 \
  && fail "the installer with no part chosen registered The Brummel"

# The older version, then this one over it: this one removes the first with its own
# uninstaller and installs again.
for run in older this; do
  installer=$setup
  [ "$run" = older ] && installer=$older_setup
  on_windows "$installer" /S >"$work/setup.log" 2>&1 || fail "the installer /S ($run version) exited with $?: $(cat "$work/setup.log")"
  settle
  added=$(LC_ALL=C comm -13 <(echo "$before_files") <(tree_of "$c"))
  [ "$added" = "$expected_installed" ] || fail "after installing the $run version, other files than expected (< missing, > unexpected):
$(diff <(echo "$expected_installed") <(echo "$added") | grep '^[<>]')"
done
[ -f "$foreign" ] || fail "the installer removed the foreign plug-in"

program="$c/Program Files/Tessary/The Brummel"
same_bundle "$c/Program Files/Common Files/VST3/The Brummel.vst3" || fail "the installed VST3 bundle differs from the build's"
cmp -s "$(as_packaged "$artefacts/Standalone/The Brummel.exe")" "$program/The Brummel.exe" || fail "the installed Standalone differs from the build's"
cmp -s "$(as_packaged "$build/tools/render/brummel-render.exe")" "$program/brummel-render.exe" || fail "the installed brummel-render differs from the build's"
diff -r "$presets" "$c/ProgramData/VST3 Presets/Tessary/The Brummel" >/dev/null || fail "the installed presets differ from the build's"
# The shortcut's target is its one path in the system's code page.
strings "$c/ProgramData/Microsoft/Windows/Start Menu/Programs/The Brummel.lnk" |
  grep -qxF 'C:\Program Files\Tessary\The Brummel\The Brummel.exe' || fail "the Start-menu entry does not start the installed Standalone"
rendered=$(on_windows 'C:\Program Files\Tessary\The Brummel\brummel-render.exe' --version 2>&1 | tr -d '\r')
[ "$rendered" = "brummel-render $version" ] || fail "the installed brummel-render --version says: $rendered"
# The installed, stripped binaries at work: the renderer writes its demo with a factory
# preset, and the Windows test host (when the build has it) plays that through the
# installed bundle.
demo=$(winepath -w "$work/demo.wav") played=$(winepath -w "$work/played.wav")
on_windows 'C:\Program Files\Tessary\The Brummel\brummel-render.exe' --preset "Front Vocal" "$demo" >"$work/render.log" 2>&1 \
  && [ -s "$work/demo.wav" ] || fail "the installed brummel-render: $(cat "$work/render.log")"
host=$(find "$build/tests/windows/brummel_vst3_bundle_host_artefacts/Release" -maxdepth 1 -name '*.exe' 2>/dev/null | head -n 1)
if [ -n "$host" ]; then
  on_windows "$host" 'C:\Program Files\Common Files\VST3\The Brummel.vst3' "$demo" "$played" >"$work/host.log" 2>&1 \
    && [ -s "$work/played.wav" ] || fail "the installed bundle in the Windows host: $(cat "$work/host.log")"
else
  echo "note: no Windows test host in the build; the installed bundle is compared, not played"
fi

# --- the uninstall entry, in the 64-bit view of the registry
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TheBrummel'
registry_query "$key" >"$work/reg.log" 2>&1 || fail "no uninstall entry $key"
value() { tr -d '\r' <"$work/reg.log" | sed -n "s/^    $1    REG_[A-Z_]*    //p"; }
place='C:\Program Files\Tessary\The Brummel'
while IFS='|' read -r name wanted; do
  [ "$(value "$name")" = "$wanted" ] || fail "the uninstall entry's $name is '$(value "$name")', not '$wanted'"
done <<EOF_VALUES
DisplayName|The Brummel
DisplayVersion|$version
Publisher|Tessary
InstallLocation|$place
UninstallString|"$place\\Uninstall.exe"
QuietUninstallString|"$place\\Uninstall.exe" /S
DisplayIcon|$place\\The Brummel.ico
EOF_VALUES
# Within a tenth of what the installed files take, in KiB.
estimated=$(($(value EstimatedSize)))
installed=$(($(grep -v '\.lnk$' <<<"$expected_installed" | sed "s#^#$c/#" | tr '\n' '\0' | du -sbc --files0-from=- | tail -n 1 | cut -f1) / 1024))
[ $((estimated * 10)) -ge $((installed * 9)) ] && [ $((estimated * 10)) -le $((installed * 11)) ] \
  || fail "EstimatedSize $estimated KiB, but the files take $installed KiB"
registry_query 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\TheBrummel' >/dev/null 2>&1 \
  && fail "the uninstall entry is in the 32-bit view of the registry"

quiet=$(value QuietUninstallString)
uninstaller=$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$quiet")

# --- with the installed Standalone running, whose files cannot be replaced then: the
# silent installer and uninstaller refuse with their own exit code and change nothing.
# The uninstaller runs in place (_?=), as its copy in the temporary folder would, so
# that its exit code is the one seen; _?= takes the rest of the command line unquoted,
# which only a batch file gives it. An Explorer window on the installation's folder,
# titled as the Standalone's window, is no reason to refuse.
titled() { xwininfo -root -tree | grep -qF "\"The Brummel\": (\"$1\""; } # by the program's X class
wait_for_window() { for _ in $(seq 60); do titled "$1" && return 0; sleep 1; done; titled "$1"; }
wine explorer "$place" >/dev/null 2>&1 &
wait_for_window explorer.exe || fail "Explorer showed no window titled \"The Brummel\" on $place"
on_windows "$setup" /S >"$work/setup.log" 2>&1 || fail "the installer /S with Explorer on its folder exited with $?"
added=$(LC_ALL=C comm -13 <(echo "$before_files") <(tree_of "$c"))
[ "$added" = "$expected_installed" ] || fail "after installing with Explorer on its folder, other files than expected:
$(diff <(echo "$expected_installed") <(echo "$added") | grep '^[<>]')"
wine "$place\\The Brummel.exe" >"$work/standalone.log" 2>&1 &
standalone=$!
# The window the installer looks for: titled exactly the product's name.
if wait_for_window "the brummel.exe"; then
  running=$(snapshot)
  on_windows "$setup" /S >"$work/setup.log" 2>&1
  refused=$?
  [ "$refused" = 3 ] || fail "the installer /S with the Standalone running exited with $refused, not 3"
  printf '@"%s" /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$uninstaller" "$place" >"$work/uninstall-in-place.bat"
  on_windows cmd /c "$(winepath -w "$work/uninstall-in-place.bat")" >"$work/uninstall.log" 2>&1
  refused=$?
  [ "$refused" = 3 ] || fail "the uninstaller /S with the Standalone running exited with $refused, not 3"
  [ "$(snapshot)" = "$running" ] || fail "the installer or uninstaller changed the prefix while the Standalone ran:
$(diff <(echo "$running") <(snapshot) | grep '^[<>]' | head)"
  registry_query "$key" >/dev/null 2>&1 || fail "the uninstaller removed the uninstall entry while the Standalone ran"
else
  fail "the installed Standalone showed no window titled \"The Brummel\": $(xwininfo -root -tree | grep -F '"the brummel.exe"' | head -n 5)"
fi
kill "$standalone" 2>/dev/null
wait "$standalone" 2>/dev/null
# Explorer's window belongs to the prefix's shell, which goes with the prefix's server.
wineserver -k

# --- the silent uninstall, as Windows runs it, with a preset of the user's own saved
# among the factory's
own="$c/ProgramData/VST3 Presets/Tessary/The Brummel/Mine.vstpreset"
echo "the user's own" >"$own"
on_windows "$uninstaller" /S >"$work/uninstall.log" 2>&1 || fail "the uninstaller /S exited with $?: $(cat "$work/uninstall.log")"
settle
if [ -f "$own" ]; then
  rm "$own"
  rmdir "$(dirname "$own")" "$c/ProgramData/VST3 Presets/Tessary" "$c/ProgramData/VST3 Presets" 2>/dev/null \
    || fail "the uninstaller left more than the user's own preset in the presets' folders"
else
  fail "the uninstaller removed a preset of the user's own"
fi
after=$(snapshot)
[ "$before" = "$after" ] || fail "the uninstaller left the prefix changed (< before, > after):
$(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"
[ -f "$foreign" ] || fail "the uninstaller removed the foreign plug-in"
registry_query "$key" >/dev/null 2>&1 && fail "the uninstall entry is still there"

# --- for the current user alone: the per-user folders, the entry under HKCU only, and
# the prefix as it was after the entry's silent uninstall
profile="$c/$user_dir"
expected_per_user=$(sed -e "s#^Program Files/Common Files/VST3/#$user_dir/AppData/Local/Programs/Common/VST3/#" \
  -e "s#^Program Files/Tessary/#$user_dir/AppData/Local/Programs/Tessary/#" \
  -e "s#^ProgramData/Microsoft/Windows/Start Menu/#$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/#" \
  -e "s#^ProgramData/VST3 Presets/#$user_dir/Documents/VST3 Presets/#" <<<"$expected_installed" | LC_ALL=C sort)
on_windows "$setup" /S /CurrentUser >"$work/setup.log" 2>&1 || fail "the installer /S /CurrentUser exited with $?: $(cat "$work/setup.log")"
settle
added=$(LC_ALL=C comm -13 <(echo "$before_files") <(tree_of "$c"))
[ "$added" = "$expected_per_user" ] || fail "after installing for the current user, other files than expected (< missing, > unexpected):
$(diff <(echo "$expected_per_user") <(echo "$added") | grep '^[<>]')"
same_bundle "$profile/AppData/Local/Programs/Common/VST3/The Brummel.vst3" || fail "the per-user VST3 bundle differs from the build's"
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TheBrummel'
registry_query "$user_key" >"$work/reg.log" 2>&1 || fail "no per-user uninstall entry $user_key"
user_place="$(winepath -w "$profile")\AppData\Local\Programs\Tessary\The Brummel"
[ "$(value InstallLocation)" = "$user_place" ] || fail "the per-user entry's InstallLocation is '$(value InstallLocation)', not '$user_place'"
[ "$(value DisplayIcon)" = "$user_place\The Brummel.ico" ] || fail "the per-user entry's DisplayIcon is '$(value DisplayIcon)'"
registry_query "$key" >/dev/null 2>&1 && fail "the per-user installation wrote the entry for all users"
quiet=$(value QuietUninstallString)
uninstaller=$(sed -n 's/^"\(.*\)" \/S$/\1/p' <<<"$quiet")
on_windows "$uninstaller" /S >"$work/uninstall.log" 2>&1 || fail "the per-user uninstaller /S exited with $?: $(cat "$work/uninstall.log")"
settle
[ "$before" = "$(snapshot)" ] || fail "the per-user uninstaller left the prefix changed (< before, > after):
$(diff <(echo "$before") <(snapshot) | grep '^[<>]')"
registry_query "$user_key" >/dev/null 2>&1 && fail "the per-user uninstall entry is still there"

echo "Windows installer and archive: $failures failures"
if [ "$failures" = 0 ]; then
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
fi
[ "$failures" = 0 ]
