"""Small-signal response of a checkpoint next to the target's, at the panel's
Depth EQ marks and Depth -15, 0, +15: the model's side of measure_target.py.

    /usr/bin/python3 -m tools.model.response --model low-rate [--checkpoint PATH]
"""
import argparse

import numpy as np
import torch


from . import models
from . import target
from .network import KERNEL
from .train import checkpoint_path, new_model

EQS = [("off", 0.0), ("LF", 0.2), ("LM", 0.4), ("HM", 0.6), ("HF", 0.8)]
DEPTHS = [-1.0, 0.0, 1.0]
PROBES = [50, 100, 250, 790, 2500, 7900, 10000, 16000]
LEVEL = 0.01  # -40 dBFS impulse: deep in the cell's linear range
LENGTH = 32768


@torch.no_grad()
def model_response(model, knobs, fs):
    x = np.zeros((len(knobs), 2, KERNEL - 1 + LENGTH))
    x[:, :, KERNEL - 1] = LEVEL
    y, _ = model(torch.from_numpy(x).float(), torch.from_numpy(knobs).float())
    h = y[:, 0].double().numpy() / LEVEL
    f = np.fft.rfftfreq(LENGTH, 1 / fs)
    return f, np.fft.rfft(h, axis=1)


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap)
    ap.add_argument("--checkpoint")
    args = ap.parse_args()
    torch.set_num_threads(1)
    fs = float(args.rate)
    state = torch.load(args.checkpoint or checkpoint_path(args.rate))
    model = new_model(args.rate, 0)
    model.load_state_dict(state["model"])
    model.eval()

    knobs = np.array([[e, d] for _, e in EQS for d in DEPTHS])
    f, h = model_response(model, knobs, fs)
    idx = [int(np.argmin(np.abs(f - p))) for p in PROBES]
    print(f"step {state['step']}: gain in dB, model / target, at "
          + ", ".join(f"{p} Hz" for p in PROBES))
    for k, (e, d) in enumerate(knobs):
        name = [n for n, v in EQS if v == e][0]
        want = np.abs(target.filter_response(f[idx], fs, e, d)) * 10 ** (target.trim_db(fs, e, d) / 20)
        cells = [f"{20 * np.log10(abs(h[k, i])):+5.1f}/{20 * np.log10(w):+5.1f}" for i, w in zip(idx, want)]
        print(f"  {name:3s} d={d:+.0f}: " + "  ".join(cells))


if __name__ == "__main__":
    main()
