#!/usr/bin/env bash
# Trains both models from nothing, writes them into resources/, rebuilds, and
# measures and pictures the result. The seeds are fixed, so this reproduces the
# shipped documents; it takes roughly five hours on two cores (both runs in
# parallel, one core each). Interrupted, it resumes from the checkpoints.
#
#     tools/model/make_models.sh [--fresh]
set -euo pipefail
cd "$(dirname "$0")/../.."
py=/usr/bin/python3
fresh=()
[ "${1:-}" = "--fresh" ] && fresh=(--fresh)

$py -m tools.model.material
# The flags and step counts the shipped documents were trained with. The 96 kHz run
# adds the even-part term from step 5050, the 192 kHz run from step 2325; before
# that the runs are exactly what they were without it.
$py -m tools.model.train --rate 96000 --tag odd --odd-weight 20 --odd-from 5050 \
    --steps "${STEPS_96K:-9000}" "${fresh[@]}" > /tmp/brummel-train-96000.out 2>&1 &
$py -m tools.model.train --rate 192000 --plain-weight 0.5 --odd-weight 20 --odd-from 2325 \
    --steps "${STEPS_192K:-7250}" "${fresh[@]}" > /tmp/brummel-train-192000.out 2>&1 &
wait

$py -m tools.model.export --rate 96000 --checkpoint tools/model/checkpoints/brummel-96000-odd.pt --out resources
$py -m tools.model.export --rate 192000 --out resources
./scripts/build.sh
$py -m tools.model.engine_esr --rate 96000 --out docs/esr-48000.md
$py -m tools.model.engine_esr --rate 96000 --host 44100 --out docs/esr-44100.md
$py -m tools.model.engine_esr --rate 192000 --out docs/esr-96000.md
$py -m tools.model.loudness_report --out docs/loudness-48000.md
$py -m tools.model.plots
