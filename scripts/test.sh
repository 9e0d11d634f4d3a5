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
./scripts/on-virtual-display.sh \
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 900

# The sanitizer leg: the library (JUCE's modules included), the tests and the renderer
# again with AddressSanitizer and UndefinedBehaviorSanitizer, so an over-read, a leak or
# undefined behaviour fails the test that meets it; so does the LV2 binary, which a host
# of our own drives through its C interface with what a broken host hands over. The
# real hosts load the bundles of the Release tree above and are not run again here.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUMMEL_SANITIZE=ON \
  -DBRUMMEL_BUILD_BENCHMARKS=OFF -DBRUMMEL_BUILD_HOST_TESTS=OFF
cmake --build build-asan --parallel "$(nproc)" --target brummel_tests brummel-render brummel_lv2_boundary_tests
# The VST3 binary too, with the host that hands it, through its C interfaces, what faulty
# hosts hand over (it builds the plug-in).
cmake --build build-asan --parallel "$(nproc)" --target brummel_vst3_boundary_tests
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
./scripts/on-virtual-display.sh \
  ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" --timeout 900

# The Windows leg: the cross-build's unit suite under Wine, and its sound (the renderer,
# and the VST3 bundle in a Windows host) against the Release tree's renderer above.
./scripts/test-windows.sh
