#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy's checks over our sources in engine/ and plugin/ (and
# the headers they include from there), in parallel, on the compile database of a tree
# Clang builds: ./build-asan unless given another. Fails on any finding.
# Usage: scripts/clang-tidy.sh [tree]
set -euo pipefail
cd "$(dirname "$0")/.."

tree=${1:-build-asan}
jobs=${BRUMMEL_JOBS:-$(nproc)}
database=$tree/compile_commands.json
if [[ ! -f "$database" ]]; then
    echo "clang-tidy: no $database; configure the tree first (cmake --preset sanitizer)" >&2
    exit 1
fi

# Each source once, though several targets compile some of them. The engine's sources are
# compiled through the tree's engine_root, which holds engine/ and nothing of plugin/ or
# editor/.
mapfile -t files < <(grep -o '"file": "[^"]*"' "$database" | sed 's/^"file": "//; s/"$//' \
    | grep -E "^($PWD|$PWD/$tree/engine_root)/(engine|plugin)/" | sort -u)
if [[ ${#files[@]} -eq 0 ]]; then
    echo "clang-tidy: $database lists no source of engine/ or plugin/" >&2
    exit 1
fi

printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" clang-tidy-14 -p "$tree" --quiet
echo "clang-tidy: ${#files[@]} files clean"
