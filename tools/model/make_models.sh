#!/usr/bin/env bash
# Trains both models through every stage of tools/model/stages.py (the chains
# from the first target's checkpoints to the shipped documents; `python3 -m
# tools.model.stages list` prints each stage's command), writes them into
# resources/, rebuilds, and measures and pictures the result. The seeds are
# fixed and a resumed stage continues exactly, so this reproduces the documents
# it writes. On two free cores, the two chains in parallel, one core each, it
# takes about eight hours (the low-rate chain 5.3 hours, the high-rate one 7.7).
# Interrupted, it resumes from the checkpoints. Last, it runs the distance
# promises through the engine (the DistanceSound tests of brummel_tests) and
# fails if one is broken.
#
#     tools/model/make_models.sh [--fresh]
#     tools/model/make_models.sh --check-last   # each chain's last stage again, against resources/
set -euo pipefail
cd "$(dirname "$0")/../.."
py=/usr/bin/python3
export OMP_NUM_THREADS=1

$py -m tools.model.material
if [ "${1:-}" = "--check-last" ]; then
    # About 5 and 10 minutes of one free core. Each document must match the
    # shipped one within the engine's reference tests' tolerances.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    $py -m tools.model.stages reproduce --model low-rate --work "$work/low-rate"
    $py -m tools.model.stages reproduce --model high-rate --work "$work/high-rate"
    exit 0
fi
fresh=()
[ "${1:-}" = "--fresh" ] && fresh=(--fresh)
$py -m tools.model.stages run --model low-rate "${fresh[@]}" &
$py -m tools.model.stages run --model high-rate "${fresh[@]}" &
wait %1 && wait %2

$py -m tools.model.stages export --out resources
./scripts/build.sh
$py -m tools.model.engine_esr --model low-rate --out docs/esr-low-rate.md
$py -m tools.model.engine_esr --model low-rate --host 44100 --out docs/esr-low-rate-44100.md
$py -m tools.model.engine_esr --model high-rate --out docs/esr-high-rate.md
$py -m tools.model.promises --engine 48000 --out docs/promises-low-rate.md
$py -m tools.model.promises --engine 96000 --out docs/promises-high-rate.md
$py -m tools.model.presets --out docs/presets.md
$py -m tools.model.conversion --out docs/conversion.md
$py -m tools.model.plots
# The gate: every distance promise, through the engine at 44.1 to 192 kHz hosts.
./build/tests/brummel_tests --gtest_filter='*DistanceSound*'
