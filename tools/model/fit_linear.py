"""Fits only the cell's response linearised at rest (linearised.linear_response_error,
each input channel alone, 10 Hz up and past the band) to the target's, over the
panel's grid and random settings, and writes the result as a starting point
for a full training stage.

    /usr/bin/python3 -m tools.model.fit_linear --model low-rate --checkpoint IN --out OUT

Fine-tuning with every loss at once did not move the errors the ESR grid shows
at the ends of the range: the windows are too short to weigh the lowest
octaves, and a mono signal never shows the side response. Fitting the
linearised response alone gets it right within a few thousand cheap steps; the
stage that follows restores the drive and the rest while the same term holds.
"""
import argparse

import numpy as np
import torch

from . import models
from .network import BrummelNet
from .reports import DEPTHS
from .linearised import linear_programme_error, linear_response_error
from .windows import EQ_MARKS, sample_knobs

BOTTOM_HZ = 10.0


def grid_knobs() -> np.ndarray:
    """The panel's grid as [eqAmount, depthAmount] rows."""
    return np.array([[eq, depth / 15.0] for eq in [0.0] + EQ_MARKS for depth in DEPTHS], dtype=np.float64)


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap)
    ap.add_argument("--checkpoint", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--steps", type=int, default=3000)
    ap.add_argument("--lr", type=float, default=1e-3)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--programme-weight", type=float, default=0.0,
                    help="weight of the error as ESR on programme (linearised.linear_programme_error)")
    args = ap.parse_args()

    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)
    fs = float(args.rate)
    top = fs * 5.0 / 12.0  # well past the band, short of Nyquist
    model = BrummelNet()
    model.load_state_dict(torch.load(args.checkpoint)["model"])
    opt = torch.optim.Adam([p for p in model.parameters() if p.requires_grad], lr=args.lr)
    grid = grid_knobs()

    def error(knobs):
        e = linear_response_error(model, knobs, fs, top, BOTTOM_HZ, stereo=True)
        if args.programme_weight:
            e = e + args.programme_weight * linear_programme_error(model, knobs, fs)
        return e

    with torch.no_grad():
        print(f"grid error before: {float(error(grid)):.5f}", flush=True)
    for step in range(args.steps):
        loss = error(grid) + error(sample_knobs(rng, 32))
        opt.zero_grad()
        loss.backward()
        opt.step()
        if step % 500 == 0:
            print(f"step {step:5d}  loss {float(loss):.5f}", flush=True)
    with torch.no_grad():
        print(f"grid error after: {float(error(grid)):.5f}", flush=True)
    torch.save({"model": model.state_dict(), "step": 0}, args.out)


if __name__ == "__main__":
    main()
