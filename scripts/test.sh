#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

# Cheap, so first: every C++ source formatted as .clang-format asks.
./scripts/install-deps.sh
# Once per run: the scripts started below (package.sh, build.sh) skip it.
export BRUMMEL_DEPENDENCIES_INSTALLED=1
./scripts/check-format.sh
# First the packages, as render-demo.sh makes them, from a tree that nothing else has
# built yet: a package that needs more of the build than package.sh builds fails here,
# as it would for a user, rather than finding what the full build below left behind.
./scripts/package.sh
./scripts/build.sh
# Editor tests open menus and windows: they run on a virtual display.
./scripts/on-virtual-display.sh ctest --preset release --parallel "$(nproc)"

# The sanitizer leg (CMakePresets.json's sanitizer tree, built by Clang): the library
# (JUCE's modules included), the tests and the renderer again with AddressSanitizer and
# UndefinedBehaviorSanitizer, so an over-read, a leak or undefined behaviour fails the
# test that meets it; so do the LV2 and VST3 binaries, which hosts of our own drive
# through their C interfaces with what broken hosts hand over. The real hosts load the
# bundles of the Release tree above and are not run again here.
cmake --preset sanitizer
cmake --build --preset sanitizer --parallel "$(nproc)"
# clang-tidy over engine/ and plugin/, on the compile database Clang's tree just wrote.
./scripts/clang-tidy.sh build-asan
./scripts/on-virtual-display.sh ctest --preset sanitizer --parallel "$(nproc)"

# The Windows leg: the cross-build's unit suite under Wine, and its sound (the renderer,
# and the VST3 bundle in a Windows host) against the Release tree's renderer above.
./scripts/test-windows.sh
