#!/usr/bin/env bash
# Prints the project's version, from project() in CMakeLists.txt: the one place it is
# written, which the build hands to the plug-ins, the renderer and the packages.
set -euo pipefail
version=$(sed -n 's/^project(TheBrummel VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ -n "$version" ] || { echo "no version in project() in CMakeLists.txt" >&2; exit 1; }
echo "$version"
