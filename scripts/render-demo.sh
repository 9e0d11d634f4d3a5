#!/usr/bin/env bash
# Installs what is missing, builds The Brummel, makes its Debian package and installs it
# for every user of this machine (the VST3 in /usr/lib/vst3, the LV2 in /usr/lib/lv2,
# where every host looks), then renders the built-in demo with every factory preset.
# Needs root, as apt-get does.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" != 0 ]; then
  echo "render-demo.sh installs packages: run it as root (or with sudo)." >&2
  echo "Without root, install from the archive instead: see \"Installing\" in README.md." >&2
  exit 1
fi

./scripts/install-deps.sh
# Once per run: build.sh under package.sh skips it.
export BRUMMEL_DEPENDENCIES_INSTALLED=1
./scripts/package.sh
version=$(./scripts/version.sh)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "./packages/the-brummel_${version}_amd64.deb"
echo "installed: /usr/lib/vst3/The Brummel.vst3 and /usr/lib/lv2/The Brummel.lv2"

# Earlier versions of this script copied the plug-ins into root's own folders, where a
# host run as root would find those before the package's.
for old in "$HOME/.vst3/The Brummel.vst3" "$HOME/.lv2/The Brummel.lv2"; do
  if [ -d "$old" ]; then
    rm -rf "$old"
    echo "removed the older copy $old"
  fi
done

mkdir -p renders
presets=$(brummel-render --list-presets)
while IFS= read -r preset; do
  echo "== $preset"
  brummel-render --preset "$preset" "renders/demo-${preset// /-}.wav"
done <<<"$presets"
echo "renders are in $(pwd)/renders"
