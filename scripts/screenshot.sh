#!/usr/bin/env bash
# Regenerates the pictures of the plug-in window: docs/editor.png (the README's, at
# 100 %) and docs/editor-200.png (at 200 %, for HiDPI screens), and the edge comparison
# of the latter, docs/editor-200-edges.png.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build.sh --target brummel-screenshot
./scripts/on-virtual-display.sh build/tools/screenshot/brummel-screenshot docs/editor.png "${1:-Front Vocal}" 100
./scripts/on-virtual-display.sh build/tools/screenshot/brummel-screenshot docs/editor-200.png "${1:-Front Vocal}" 200
# The 200 % window's edges against the images the editor holds.
/usr/bin/python3 tools/screenshot/edge_crops.py docs/editor-200.png docs/editor-200-edges.png
