#!/usr/bin/env bash
# Trains both models, writes them into resources/, rebuilds, and measures and
# pictures the result. The seeds are fixed, so this reproduces the documents it
# writes. The runs start from the first target's checkpoints (kept in
# tools/model/checkpoints/) and take about seven hours on two cores
# (the two rates in parallel, one core each). Interrupted, it resumes from the
# checkpoints. Last, it runs the distance promises through the engine (the
# DistanceSound tests of brummel_tests) and fails if one is broken.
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
# Third stage: loud sines whose harmonics are scored on their own, so the drive
# keeps the target's colour (programme is rarely held at full scale).
tones=(--tag tones --plain-weight 2 --even-weight 20 --even-windows 4 --flat-windows 4 --edge-windows 8
       --tone-windows 4 --harmonic-weight 200 --lr 5e-4 --halve-every 500 --every 50)
$py -m tools.model.train --rate 96000 "${tones[@]}" --init-from $checkpoints/brummel-96000-edges.pt \
    --steps 2000 "${fresh[@]}" > /tmp/brummel-tones-96000.out 2>&1 &
$py -m tools.model.train --rate 192000 "${tones[@]}" --init-from $checkpoints/brummel-192000-edges.pt \
    --steps 1000 "${fresh[@]}" > /tmp/brummel-tones-192000.out 2>&1 &
wait
# Fourth stage: responses held in dB, first at Depth 0 and near it, then across
# the whole Depth range, while the tones go on shaping the drive.
held=(--plain-weight 2 --even-weight 20 --even-windows 4 --edge-windows 8 --edge-db-weight 0.05
      --tone-windows 4 --harmonic-weight 200 --every 50)
$py -m tools.model.train --rate 96000 --tag flat "${held[@]}" --flat-windows 8 --flat-near 0.15 --flat-weight 0.3 \
    --lr 5e-4 --halve-every 500 --init-from $checkpoints/brummel-96000-tones.pt --steps 1500 "${fresh[@]}" \
    > /tmp/brummel-flat-96000.out 2>&1 &
$py -m tools.model.train --rate 192000 --tag flat "${held[@]}" --flat-windows 8 --flat-near 0.15 --flat-weight 0.3 \
    --lr 5e-4 --halve-every 500 --init-from $checkpoints/brummel-192000-tones.pt --steps 1000 "${fresh[@]}" \
    > /tmp/brummel-flat-192000.out 2>&1 &
wait
whole=("${held[@]}" --flat-windows 12 --flat-near 1.0 --flat-weight 1.0)
for rate in 96000 192000; do
    $py -m tools.model.train --rate $rate --tag flat2 "${whole[@]}" --lr 2.5e-4 --halve-every 300 \
        --init-from $checkpoints/brummel-$rate-flat.pt --steps 600 "${fresh[@]}" > /tmp/brummel-flat2-$rate.out 2>&1 &
done
wait
# Fifth stage: quiet sines at Depth 0, each scored at its own bin, for the last
# tenth of a dB of flatness.
for rate in 96000 192000; do
    $py -m tools.model.train --rate $rate --tag sines "${whole[@]}" --sine-windows 8 --sine-weight 1 --lr 1.25e-4 \
        --halve-every 300 --init-from $checkpoints/brummel-$rate-flat2.pt --steps 300 "${fresh[@]}" \
        > /tmp/brummel-sines-$rate.out 2>&1 &
done
wait
# The 192 kHz model's windows are half as long in time; it needs more of them.
$py -m tools.model.train --rate 192000 --tag sines2 "${whole[@]}" --sine-windows 12 --sine-weight 3 --lr 1.25e-4 \
    --halve-every 300 --init-from $checkpoints/brummel-192000-sines.pt --steps 300 "${fresh[@]}" \
    > /tmp/brummel-sines2-192000.out 2>&1
# Last, for the 192 kHz model only: windows twice as long (10.7 ms, as at 96 kHz),
# and the loudness of the reference programme held step by step.
long=("${whole[@]}" --length 2048 --sine-windows 12 --sine-weight 3 --lr 1.25e-4 --halve-every 300 --every 25)
$py -m tools.model.train --rate 192000 --tag long "${long[@]}" --init-from $checkpoints/brummel-192000-sines2.pt \
    --steps 200 "${fresh[@]}" > /tmp/brummel-long-192000.out 2>&1
$py -m tools.model.train --rate 192000 --tag level "${long[@]}" --level-weight 3 \
    --init-from $checkpoints/brummel-192000-long.pt --steps 200 "${fresh[@]}" > /tmp/brummel-level-192000.out 2>&1
$py -m tools.model.train --rate 192000 --tag level2 "${long[@]}" --level-weight 10 \
    --init-from $checkpoints/brummel-192000-level.pt --steps 200 "${fresh[@]}" > /tmp/brummel-level2-192000.out 2>&1
# And the two bounds it still missed, scored as they are measured: the change of
# reference loudness over one Depth step at the ends of the range, and the
# harmonics of quiet tones in dB.
$py -m tools.model.train --rate 192000 --tag steps "${long[@]}" --level-weight 10 --lr 2.5e-4 \
    --step-windows 4 --step-weight 10 --quiet-tone-windows 4 --quiet-tone-weight 0.005 \
    --init-from $checkpoints/brummel-192000-level2.pt --steps 600 "${fresh[@]}" > /tmp/brummel-steps-192000.out 2>&1

# Last, for the 96 kHz model: the cell's response linearised at rest, fitted alone
# to the target's over the whole grid with each input channel on its own (so the
# side response and the leak between channels count, which mono probes and 10 ms
# windows never showed), then every loss again with that fit held, and last the
# drive's tones weighted up, at Depth 0 too.
$py -m tools.model.fit_linear --rate 96000 --checkpoint $checkpoints/brummel-96000-sines.pt \
    --out $checkpoints/brummel-96000-fit.pt > /tmp/brummel-fit-96000.out 2>&1
linear=(--every 25 --sine-windows 16 --sine-weight 3 --quiet-tone-windows 4 --quiet-tone-weight 0.005
        --linear-windows 16 --linear-whole 16 --linear-weight 40 --linear-stereo --linear-bottom 10
        --linear-top 40000 --halve-every 300)
$py -m tools.model.train --rate 96000 --tag stereo "${whole[@]}" "${linear[@]}" --lr 5e-4 \
    --init-from $checkpoints/brummel-96000-fit.pt --steps 600 "${fresh[@]}" > /tmp/brummel-stereo-96000.out 2>&1
tones=("${whole[@]}" --tone-windows 8 --harmonic-weight 400 "${linear[@]}" --lr 2.5e-4)
$py -m tools.model.train --rate 96000 --tag stereo2 "${tones[@]}" \
    --init-from $checkpoints/brummel-96000-stereo.pt --steps 300 "${fresh[@]}" > /tmp/brummel-stereo2-96000.out 2>&1
$py -m tools.model.train --rate 96000 --tag stereo3 "${tones[@]}" --zero-tones 4 \
    --init-from $checkpoints/brummel-96000-stereo2.pt --steps 200 "${fresh[@]}" > /tmp/brummel-stereo3-96000.out 2>&1

# The same for the 192 kHz model, from `steps`.
$py -m tools.model.fit_linear --rate 192000 --checkpoint $checkpoints/brummel-192000-steps.pt \
    --out $checkpoints/brummel-192000-fit.pt > /tmp/brummel-fit-192000.out 2>&1
linear192=(--level-weight 10 --step-windows 4 --step-weight 10 --quiet-tone-windows 4 --quiet-tone-weight 0.005
           --linear-windows 16 --linear-whole 16 --linear-weight 40 --linear-stereo --linear-bottom 10
           --linear-top 80000)
$py -m tools.model.train --rate 192000 --tag stereo "${long[@]}" "${linear192[@]}" --lr 5e-4 \
    --init-from $checkpoints/brummel-192000-fit.pt --steps 600 "${fresh[@]}" > /tmp/brummel-stereo-192000.out 2>&1
tones192=("${long[@]}" "${linear192[@]}" --tone-windows 8 --harmonic-weight 400 --zero-tones 4 --lr 2.5e-4)
$py -m tools.model.train --rate 192000 --tag stereo3 "${tones192[@]}" \
    --init-from $checkpoints/brummel-192000-stereo.pt --steps 200 "${fresh[@]}" > /tmp/brummel-stereo3-192000.out 2>&1
# Its drive had fallen under half the target's at Depth 0 and varied with Depth EQ,
# which an energy ratio of the error does not see: the tones' harmonics scored in dB;
# then the loudness steps next to Depth 0, Depth 0's linearised level in dB, and the
# linearised error weighted as programme weighs it.
drive=("${tones192[@]}" --drive-weight 0.03 --quiet-tone-weight 0.02)
$py -m tools.model.train --rate 192000 --tag drive "${drive[@]}" \
    --init-from $checkpoints/brummel-192000-stereo3.pt --steps 200 "${fresh[@]}" > /tmp/brummel-drive-192000.out 2>&1
drive+=(--step-windows 8 --step-inner 4)
$py -m tools.model.train --rate 192000 --tag inner "${drive[@]}" \
    --init-from $checkpoints/brummel-192000-drive.pt --steps 200 "${fresh[@]}" > /tmp/brummel-inner-192000.out 2>&1
drive+=(--linear-zero 8 --linear-zero-weight 100)
$py -m tools.model.train --rate 192000 --tag zero "${drive[@]}" \
    --init-from $checkpoints/brummel-192000-inner.pt --steps 150 "${fresh[@]}" > /tmp/brummel-zero-192000.out 2>&1
$py -m tools.model.train --rate 192000 --tag programme "${drive[@]}" --quiet-tone-windows 8 --quiet-tone-weight 0.05 \
    --linear-programme 40 --init-from $checkpoints/brummel-192000-zero.pt --steps 150 "${fresh[@]}" \
    > /tmp/brummel-programme-192000.out 2>&1

$py -m tools.model.export --rate 96000 --checkpoint $checkpoints/brummel-96000-stereo3.pt --out resources
$py -m tools.model.export --rate 192000 --checkpoint $checkpoints/brummel-192000-programme.pt --out resources
./scripts/build.sh
$py -m tools.model.engine_esr --rate 96000 --out docs/esr-48000.md
$py -m tools.model.engine_esr --rate 96000 --host 44100 --out docs/esr-44100.md
$py -m tools.model.engine_esr --rate 192000 --out docs/esr-96000.md
$py -m tools.model.promises --engine 48000 --out docs/promises-48000.md
$py -m tools.model.promises --engine 96000 --out docs/promises-96000.md
$py -m tools.model.presets --out docs/presets-48000.md
$py -m tools.model.plots
# The gate: every distance promise, through the engine at 44.1 to 192 kHz hosts.
./build/tests/brummel_tests --gtest_filter='*DistanceSound*'
