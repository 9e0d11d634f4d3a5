"""Builds, fits, checks and writes both placeholder model documents: a quick
fit to a simple sound, for trying the engine with a model of known shape. The
shipped documents are the trained ones (train, export), so the default
output is tools/model/out/, never resources/.

    /usr/bin/python3 -m tools.model.placeholder [--out DIR] [--seed N] [--steps N] [--only NAME]
"""
import argparse
import os
import time

import numpy as np
import torch


from . import document
from . import models
from . import placeholder_report as report
from . import signals
from .network import BrummelNet
from .placeholder_fit import fit
from .initial_weights import initialise

# Document name -> internal sample rate: the plug-in oversamples by 2.
VARIANTS = [(m.document, float(m.rate)) for m in models.MODELS.values()]
DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "out")


def make(name, fs, index, args):
    # Separate streams per job, so more fit steps do not change the
    # reference signal or the check material.
    fit_rng = np.random.default_rng((args.seed, index, 0))
    ref_rng = np.random.default_rng((args.seed, index, 1))
    check_rng = np.random.default_rng((args.seed, index, 2))
    torch.manual_seed(args.seed * 100 + index)

    start = time.time()
    print(f"{name}: internal rate {fs:.0f} Hz")
    model = BrummelNet()
    initialise(model, fs, fit_rng)
    fit(model, fit_rng, fs, steps=args.steps)
    model.eval()
    report.check(model, fs, check_rng)
    doc = document.build(model, signals.reference_signal(ref_rng, fs))
    path = os.path.join(args.out, name)
    document.write(path, doc)
    print(f"  wrote {os.path.normpath(path)} in {time.time() - start:.1f} s")
    print(f"  y[0:4] = {doc['y'][:4]}")
    print(f"  y[2049:2053] = {doc['y'][2049:2053]}")


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=DEFAULT_OUT, help="directory for the documents")
    ap.add_argument("--seed", type=int, default=1207)
    ap.add_argument("--steps", type=int, default=300, help="Adam steps per document")
    ap.add_argument("--only", choices=[n for n, _ in VARIANTS], help="write one document")
    args = ap.parse_args()

    # One thread: the result must not depend on how work is split, and the
    # machine's other core belongs to the C++ build.
    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    os.makedirs(args.out, exist_ok=True)
    for index, (name, fs) in enumerate(VARIANTS):
        if args.only in (None, name):
            make(name, fs, index, args)


if __name__ == "__main__":
    main()
