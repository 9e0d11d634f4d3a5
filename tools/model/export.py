"""Writes a model document from a training checkpoint, in the exact layout of
tools/model/document.py, with the reference keys recomputed for the trained
weights.

    /usr/bin/python3 -m tools.model.export --model low-rate [--checkpoint PATH] [--out DIR]

The default output is tools/model/out/, so a half-trained model can be
listened to through the renderer without touching resources/; copying into
resources/ is a separate, deliberate step. The reference signal comes from
tools/model/signals.py with the generator's default seed, as generate.py
builds it.

The learned input kernel goes out as it is: the engine's rate conversion is
flat to 20 kHz at every host rate, so the model needs no correction for it.
"""
import argparse
import os

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))

from . import document
from . import models
from . import signals
from .train import checkpoint_path, new_model

GENERATOR_SEED = 1207


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap)
    ap.add_argument("--checkpoint")
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    args = ap.parse_args()
    torch.set_num_threads(1)

    state = torch.load(args.checkpoint or checkpoint_path(args.rate))
    model = new_model(args.rate, 0)
    model.load_state_dict(state["model"])
    model.eval()
    which = models.BY_RATE[args.rate]
    # The same stream the placeholder generator uses for its reference signal.
    ref_rng = np.random.default_rng((GENERATOR_SEED, which.seed_index, 1))
    doc = document.build(model, signals.reference_signal(ref_rng, float(args.rate)))
    os.makedirs(args.out, exist_ok=True)
    path = os.path.join(args.out, which.document)
    document.write(path, doc)
    print(f"wrote the {which.name} model, {os.path.normpath(path)}, from step {state['step']}")


if __name__ == "__main__":
    main()
