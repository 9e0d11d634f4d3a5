#!/usr/bin/env bash
# Installs what is missing, builds The Brummel, installs the VST3 and LV2 plug-ins into
# this user's plug-in folders and renders the built-in demo with every factory preset.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build.sh

artefacts="build/Brummel_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/The Brummel.vst3" "$HOME/.lv2/The Brummel.lv2"
cp -r "$artefacts/VST3/The Brummel.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/The Brummel.lv2" "$HOME/.lv2/"
echo "installed: $HOME/.vst3/The Brummel.vst3 and $HOME/.lv2/The Brummel.lv2"

mkdir -p renders
render=build/tools/render/brummel-render
presets=$("$render" --list-presets)
while IFS= read -r preset; do
  echo "== $preset"
  "$render" --preset "$preset" "renders/demo-${preset// /-}.wav"
done <<<"$presets"
echo "renders are in $(pwd)/renders"
