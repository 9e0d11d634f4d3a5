#!/usr/bin/env bash
# Runs the Windows build's brummel_bench.exe under Wine, in the Windows tests' prefix
# (build-windows/wine), with its arguments: bench/compare.py takes it as one of its two
# programs. Wine's own messages go to stderr, so the JSON on stdout stays clean.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=$root/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
exec wine "$root/build-windows/bench/brummel_bench.exe" "$@"
