#!/usr/bin/env bash
# Trains both models, writes them into resources/, rebuilds, and measures and
# pictures the result. The seeds are fixed, so this reproduces the documents it
# writes. The runs start from the first target's checkpoints (kept in
# tools/model/checkpoints/) and take about three hours on two cores (both runs
# in parallel, one core each). Interrupted, it resumes from the checkpoints.
# The distance target's models do not keep every promise yet (TRAINING.md,
# "The runs"), so resources/ still ships the first target's: run this on a
# branch.
#
#     tools/model/make_models.sh [--fresh]
set -euo pipefail
cd "$(dirname "$0")/../.."
py=/usr/bin/python3
fresh=()
[ "${1:-}" = "--fresh" ] && fresh=(--fresh)
checkpoints=tools/model/checkpoints
common=(--tag v2 --plain-weight 0.5 --even-weight 20 --even-windows 4 --halve-every 1000 --flat-windows 4)

$py -m tools.model.material
# First stage: the whole range, uniformly, until the learning rate has sat at its
# floor for a while (the 192 kHz run was stopped there, at step 4975).
$py -m tools.model.train --rate 96000 "${common[@]}" --init-from $checkpoints/brummel-96000-odd.pt --flat-from 1550 \
    --steps 6000 "${fresh[@]}" > /tmp/brummel-train-96000.out 2>&1 &
$py -m tools.model.train --rate 192000 "${common[@]}" --init-from $checkpoints/brummel-192000.pt --flat-from 1050 \
    --steps 4975 "${fresh[@]}" > /tmp/brummel-train-192000.out 2>&1 &
wait
# Second stage: the ends of the Depth range at every mark, where the first stage
# left its largest errors, with the plain ESR weighted up and the learning rate
# raised again.
edges=(--tag edges --plain-weight 2 --even-weight 20 --even-windows 4 --flat-windows 4 --flat-from 0
       --edge-windows 8 --lr 1e-3 --halve-every 500 --every 50)
for rate in 96000 192000; do
    $py -m tools.model.train --rate $rate "${edges[@]}" --init-from $checkpoints/brummel-$rate-v2.pt \
        --steps 1500 "${fresh[@]}" > /tmp/brummel-edges-$rate.out 2>&1 &
done
wait

$py -m tools.model.export --rate 96000 --checkpoint $checkpoints/brummel-96000-edges.pt --out resources
$py -m tools.model.export --rate 192000 --checkpoint $checkpoints/brummel-192000-edges.pt --out resources
./scripts/build.sh
$py -m tools.model.engine_esr --rate 96000 --out docs/esr-48000.md
$py -m tools.model.engine_esr --rate 96000 --host 44100 --out docs/esr-44100.md
$py -m tools.model.engine_esr --rate 192000 --out docs/esr-96000.md
$py -m tools.model.promises --engine 48000 --out docs/promises-48000.md
$py -m tools.model.promises --engine 96000 --out docs/promises-96000.md
$py -m tools.model.plots
