"""Adam fit of the cell and the conditioning network towards target.target."""
import math

import numpy as np
import torch

from . import signals
from .network import KERNEL
from .placeholder_target import target

WARMUP = 64  # samples the cell gets to settle before the loss looks


def make_batch(model, rng, fs, batch, length):
    n = KERNEL - 1 + WARMUP + length
    x = torch.from_numpy(signals.training_segments(rng, fs, batch, n)).float()
    knobs = torch.from_numpy(signals.random_knobs(rng, batch)).float()
    with torch.no_grad():
        s = model.convolve(x)
    # The target starts from what the cell actually receives, so a fixed
    # conv_in is not something the cell has to undo.
    want = target(s.double().numpy(), knobs.double().numpy(), fs)
    return s, knobs, torch.from_numpy(want[:, :, WARMUP:]).float()


def fit(model, rng, fs, steps=400, batch=16, length=512, lr=3e-3, log=print):
    model.conv_in.weight.requires_grad_(False)
    params = [p for p in model.parameters() if p.requires_grad]
    opt = torch.optim.Adam(params, lr=lr)
    for step in range(steps):
        # Cosine decay to a tenth: large early moves, a quiet finish.
        for g in opt.param_groups:
            g["lr"] = lr * (0.1 + 0.45 * (1 + math.cos(math.pi * step / steps)))
        s, knobs, want = make_batch(model, rng, fs, batch, length)
        y, _ = model.run_cell(s, knobs)
        err = ((y[:, :, WARMUP:] - want) ** 2).sum(dim=(1, 2))
        # Relative error, so quiet segments count as much as loud ones.
        loss = (err / (want ** 2).sum(dim=(1, 2))).mean()
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(params, 1.0)
        opt.step()
        if step % 50 == 0 or step == steps - 1:
            log(f"  step {step:4d}  relative error {10 * np.log10(loss.item()):7.2f} dB")
    return model
