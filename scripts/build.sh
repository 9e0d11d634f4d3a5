#!/usr/bin/env bash
# Configures and builds everything in ./build (one Release tree, Ninja, ccache).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs" "$@"
