#!/usr/bin/env bash
# Installs the Debian package on this machine, checks it as an ordinary user would meet
# it, and removes it again. Run it as root after changing the install rules or the
# packaging, before a release; it changes the system, so the test suite does not.
# As the user nobody with a temporary HOME: lv2ls lists both LV2 plug-ins; JUCE's VST3 and
# LV2 hosting, searching their default folders, find and load them; brummel-render renders
# the demo; the Standalone starts from its desktop entry's command. Afterwards nothing of
# the package is left. A package that was installed before is left installed (the new one).
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/package.sh >/dev/null || { echo "FAIL scripts/package.sh"; exit 1; }
version=$(./scripts/version.sh)
deb="$(pwd)/packages/the-brummel_${version}_amd64.deb"
host=$(find build/tests/hosts -type f -name brummel_vst3_host_tests -perm -u+x | head -n 1)
[ -n "$host" ] || { cmake --build build --target brummel_vst3_host_tests >/dev/null && \
  host=$(find build/tests/hosts -type f -name brummel_vst3_host_tests -perm -u+x | head -n 1); }
host=$(realpath "$host")

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

installed_before=no
dpkg-query -W -f='${Status}' the-brummel 2>/dev/null | grep -q 'install ok installed' && installed_before=yes

echo "== installing $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/tmp/check-package-apt.log 2>&1 \
  || { cat /tmp/check-package-apt.log; echo "FAIL apt-get install"; exit 1; }
dpkg -L the-brummel | grep -E 'vst3$|lv2$|bin/'

home=$(mktemp -d)
chown nobody "$home"
as_nobody() { runuser -u nobody -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin "$@"; }

echo "== as nobody, HOME=$home"
uri="https://tessary.com/plugins/the-brummel"
listed=$(as_nobody lv2ls)
echo "lv2ls: $(tr '\n' ' ' <<<"$listed")"
grep -qxF "$uri" <<<"$listed" && grep -qxF "$uri#mono" <<<"$listed" || fail "lv2ls lists: $listed"

as_nobody "$(pwd)/scripts/on-virtual-display.sh" "$host" --installed VST3 || fail "the VST3 from the default folders"
as_nobody "$(pwd)/scripts/on-virtual-display.sh" "$host" --installed LV2 --expect "The Brummel" --expect "The Brummel (Mono)" \
  || fail "the LV2 from the default folders"

as_nobody brummel-render --version
as_nobody brummel-render --preset "Front Vocal" "$home/demo.wav" || fail "brummel-render"
[ -s "$home/demo.wav" ] && echo "rendered $(stat -c %s "$home/demo.wav") bytes" || fail "no demo.wav"

command=$(sed -n 's/^Exec=//p' /usr/share/applications/the-brummel.desktop)
echo "desktop entry's command: $command"
as_nobody "$(pwd)/tests/hosts/standalone_xvfb_test.sh" "$(as_nobody sh -c "command -v $command")" \
  || fail "the Standalone from its desktop entry"
rm -rf "$home"

if [ "$installed_before" = yes ]; then
  echo "== the-brummel was installed before: left installed"
else
  echo "== removing"
  files=$(dpkg -L the-brummel | while IFS= read -r f; do [ -d "$f" ] || echo "$f"; done)
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq the-brummel >>/tmp/check-package-apt.log 2>&1 || fail "apt-get remove"
  left=$(while IFS= read -r f; do [ -e "$f" ] && echo "$f"; done <<<"$files")
  [ -z "$left" ] || fail "left behind: $left"
  for folder in /usr/lib/vst3 /usr/lib/lv2 /usr/share/doc/the-brummel; do
    [ -e "$folder/The Brummel.vst3" ] || [ -e "$folder/The Brummel.lv2" ] && fail "a bundle left in $folder"
  done
  [ -e /usr/share/doc/the-brummel ] && fail "/usr/share/doc/the-brummel left"
  echo "status: $(dpkg-query -W -f='${Status}' the-brummel 2>&1)"
fi

echo "check-package: $failures failures"
[ "$failures" = 0 ]
