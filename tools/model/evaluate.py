"""ESR of a trained checkpoint against the target on held-out material, over
the panel's grid: Depth -15 .. 15 in steps of 5 by Depth EQ off, 1, 2, 3, 4.

    /usr/bin/python3 -m tools.model.evaluate --model low-rate [--checkpoint PATH] [--out FILE]

This runs the network in PyTorch. The renderer (the C++ engine) adds the
resampling around it, so its figures are the ones to publish once trained
documents are in resources/.
"""
import argparse
import os
import time

import numpy as np
import torch


from . import models
from . import material
from . import target
from .network import KERNEL, BrummelNet
from .measures import PRE_EMPHASIS, esr
from .reports import DEPTHS, DEPTH_EQS, table, write_report
from .train import checkpoint_path, new_model

WINDOW_S = 0.5  # --seconds overrides
SETTLE_S = 0.05  # both sides start from silence; the first 50 ms are not scored
CHUNK = 4096


def windows(rate: int, seconds: float):
    """One window per held-out clip, from its loudest half second, at the
    level material.py gave the clip."""
    audio, clips = material.load("heldout", rate)
    n = int(seconds * rate)
    out = []
    for c in clips:
        x = np.asarray(audio[:, c["start"]:c["start"] + c["length"]], dtype=np.float64)
        energy = np.convolve((x ** 2).sum(axis=0), np.ones(n), mode="valid")[::rate // 100]
        start = int(np.argmax(energy)) * (rate // 100)
        seg = np.zeros((2, KERNEL - 1 + n))
        seg[:, KERNEL - 1:] = x[:, start:start + n]
        out.append((c["kind"], seg))
    return out


@torch.no_grad()
def run_model(model: BrummelNet, x: np.ndarray, knobs: np.ndarray) -> np.ndarray:
    s = model.convolve(torch.from_numpy(x).float())
    kn = torch.from_numpy(knobs).float()
    h, ys = None, []
    for i in range(0, s.shape[2], CHUNK):
        y, h = model.run_cell(s[:, :, i:i + CHUNK], kn, h)
        ys.append(y)
    return torch.cat(ys, dim=2).double().numpy()


def evaluate(model: BrummelNet, rate: int, seconds: float = WINDOW_S) -> dict:
    fs = float(rate)
    wins = windows(rate, seconds)
    grid = [(d, q) for q in DEPTH_EQS for d in DEPTHS]
    knobs = np.array([[0.0 if q is None else q / 5.0, d / 15.0] for d, q in grid])
    settle = int(SETTLE_S * rate)
    # Every window at every grid point in one batch: the cell's per-sample
    # loop is the cost, and a wider batch is nearly free.
    x = np.stack([seg for _, seg in wins for _ in grid])
    kn = np.tile(knobs, (len(wins), 1))
    y = run_model(model, x, kn)[:, :, settle:]
    t = np.stack([target.process(xi, fs, k[0], k[1]) for xi, k in zip(x, kn)])[:, :, KERNEL - 1 + settle:]
    pre = esr(y, t, PRE_EMPHASIS).reshape(len(wins), len(grid)).T
    plain = esr(y, t).reshape(len(wins), len(grid)).T
    return grid, pre.mean(axis=1), plain.mean(axis=1), [k for k, _ in wins], plain


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap)
    ap.add_argument("--checkpoint")
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--seconds", type=float, default=WINDOW_S, help="window length per held-out clip")
    ap.add_argument("--out", help="also write the tables to this markdown file")
    args = ap.parse_args()
    torch.set_num_threads(min(args.threads, 2))

    path = args.checkpoint or checkpoint_path(args.rate)
    state = torch.load(path)
    model = new_model(args.rate, 0)
    model.load_state_dict(state["model"])
    model.eval()
    t0 = time.time()
    grid, pre, plain, kinds, per_window = evaluate(model, args.rate, args.seconds)
    text = (f"Checkpoint {os.path.basename(path)}, step {state['step']}, internal rate {args.rate} Hz,"
            f" held-out windows: {', '.join(kinds)} ({args.seconds} s each, mean of per-window ESR).\n\n"
            f"ESR without pre-emphasis, %:\n\n{table(dict(zip(grid, plain)))}\n\n"
            f"ESR with pre-emphasis (1 - {PRE_EMPHASIS} z^-1), %:\n\n{table(dict(zip(grid, pre)))}\n\n"
            f"Worst point without pre-emphasis: {100 * plain.max():.2f} %;"
            f" worst window kind there: {kinds[int(np.argmax(per_window[int(np.argmax(plain))]))]}.\n")
    print(text)
    print(f"({time.time() - t0:.0f} s)")
    write_report(text, args.out)


if __name__ == "__main__":
    main()
