#!/usr/bin/env bash
# Configures and builds everything in ./build (the release tree of CMakePresets.json:
# the system compiler, Ninja, ccache).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset release
cmake --build --preset release --parallel "$jobs" "$@"
