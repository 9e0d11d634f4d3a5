"""The model document: weights plus a reference run that the C++ engine is
tested against.

Layout is fixed: one line, members in KEYS order, every value a flat array
of float32 numbers written as Python's shortest round-trip repr.
"""
import json

import numpy as np
import torch

from .network import BrummelNet

REFERENCE_EQ = 0.6
REFERENCE_DEPTH = 2.0 / 3.0

WEIGHT_KEYS = [
    "conv_in.weight",
    "rnn.prelayers.0.weight", "rnn.prelayers.0.bias",
    "rnn.prelayers.2.weight", "rnn.prelayers.2.bias",
    "rnn.prelayers.4.weight", "rnn.prelayers.4.bias",
    "rnn.prelayers.6.weight", "rnn.prelayers.6.bias",
    "rnn.proj_ih.weight", "rnn.proj_ih.bias",
    "rnn.proj_hh.weight", "rnn.proj_hh.bias",
    "linear_out.weight",
]
KEYS = ["hidden", "x", "y", "ih", "hh"] + WEIGHT_KEYS
LENGTHS = {
    "hidden": 12, "x": 8192, "y": 4098, "ih": 72, "hh": 432,
    "conv_in.weight": 2048,
    "rnn.prelayers.0.weight": 32, "rnn.prelayers.0.bias": 16,
    "rnn.prelayers.2.weight": 256, "rnn.prelayers.2.bias": 16,
    "rnn.prelayers.4.weight": 256, "rnn.prelayers.4.bias": 16,
    "rnn.prelayers.6.weight": 256, "rnn.prelayers.6.bias": 16,
    "rnn.proj_ih.weight": 1152, "rnn.proj_ih.bias": 72,
    "rnn.proj_hh.weight": 6912, "rnn.proj_hh.bias": 432,
    "linear_out.weight": 24,
}


def flat(t: torch.Tensor) -> list:
    return [float(v) for v in np.asarray(t, dtype=np.float32).reshape(-1)]


@torch.no_grad()
def reference_run(model: BrummelNet, x: np.ndarray) -> tuple:
    """x float32 [2, 4096] -> ih, hh, y [2, 2049], final hidden, all float32 torch."""
    # Built from a float32 tensor so both knobs are rounded to float32 first.
    knobs = torch.tensor([[REFERENCE_EQ, REFERENCE_DEPTH]], dtype=torch.float32)
    ih, hh = model.rnn(knobs)
    y, h = model(torch.from_numpy(x).view(1, 2, -1), knobs)
    return ih[0], hh[0], y[0], h[0]


def build(model: BrummelNet, x: np.ndarray) -> dict:
    x = np.ascontiguousarray(x, dtype=np.float32)
    ih, hh, y, h = reference_run(model, x)
    doc = {"hidden": flat(h), "x": flat(x), "y": flat(y), "ih": flat(ih), "hh": flat(hh)}
    state = model.state_dict()
    if sorted(state) != sorted(WEIGHT_KEYS):
        raise RuntimeError(f"model parameters {sorted(state)} do not match the document keys")
    for k in WEIGHT_KEYS:
        doc[k] = flat(state[k])
    for k in KEYS:
        if len(doc[k]) != LENGTHS[k]:
            raise RuntimeError(f"{k}: {len(doc[k])} values, expected {LENGTHS[k]}")
    return {k: doc[k] for k in KEYS}


def write(path: str, doc: dict) -> None:
    # allow_nan=False: a NaN would be written as bare NaN, which is not JSON.
    text = json.dumps(doc, separators=(", ", ": "), allow_nan=False)
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(text)
