#!/usr/bin/env bash
# The Windows leg of the tests: cross-builds everything scripts/build-windows.sh builds
# when run without arguments, as a user runs it, then under Wine, on a virtual display,
# runs the unit suite and compares the Windows renderer and the VST3 bundle in a Windows
# host with the Linux Release tree's renderer (./build). Wine keeps its prefix in
# build-windows/wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Linux renderer the Windows build is compared with, up to date (a no-op after
# test.sh's full build; run alone on a fresh clone, this leg builds it itself).
./scripts/build.sh --target brummel-render
./scripts/build-windows.sh

export WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
./scripts/on-virtual-display.sh bash -c '
  # One server for the whole run: each test starts a Windows program, and a server
  # started once saves every one of them the start-up.
  wineserver --persistent
  wineboot --init
  status=0
  ctest --test-dir build-windows --output-on-failure --parallel 2 --timeout 900 || status=$?
  wineserver --kill
  exit $status'

# The installer and the .zip made from that build, installed and removed again in a Wine
# prefix of their own.
./scripts/on-virtual-display.sh tests/package/windows_installer_test.sh build-windows
