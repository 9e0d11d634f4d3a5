#!/usr/bin/env bash
# Regenerates the pictures of the plug-in window: docs/editor.png (the README's, at
# 100 %) and docs/editor-200.png (at 200 %, for HiDPI screens).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build.sh --target brummel-screenshot
xvfb-run -a build/tools/screenshot/brummel-screenshot docs/editor.png "${1:-Front Vocal}" 100
xvfb-run -a build/tools/screenshot/brummel-screenshot docs/editor-200.png "${1:-Front Vocal}" 200
