#!/usr/bin/env bash
# Regenerates docs/editor.png, the README's picture of the plug-in window.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/build.sh --target brummel-screenshot
xvfb-run -a build/tools/screenshot/brummel-screenshot docs/editor.png "${1:-Front Vocal}"
