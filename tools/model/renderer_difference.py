"""How far two builds of the renderer lie apart on the held-out material, over
the panel's grid: for a change to the engine's arithmetic (a kernel, an
activation) that should not be heard. Per grid point it gives the largest
sample difference and the difference's level against the output, both over
every held-out clip.

    /usr/bin/python3 -m tools.model.renderer_difference BEFORE AFTER [--model low-rate] [--out FILE]

BEFORE and AFTER are renderer executables; low-rate runs them at 48 kHz,
high-rate at 96 kHz, as tools.model.engine_esr does.
"""
import argparse

import numpy as np

from . import material
from .engine_esr import to_host
from .measures import db
from .renderer import Renderer, knob_args
from .reports import DEPTHS, DEPTH_EQS, table, write_report

HOST = {"low-rate": (96000, 48000), "high-rate": (192000, 96000)}


def decibels(v: float) -> str:
    return f"{v:.1f}"


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--model", choices=sorted(HOST), default="low-rate")
    ap.add_argument("--out", help="write the tables to this Markdown file")
    args = ap.parse_args()

    rate, host = HOST[args.model]
    x_internal, _ = material.load("heldout", rate)
    x = to_host(np.asarray(x_internal, dtype=np.float64), rate, host)
    before, after = Renderer(args.before), Renderer(args.after)
    path = before.write_input(x, host)

    peak, level = {}, {}
    for depth_eq in DEPTH_EQS:
        for depth in DEPTHS:
            settings = knob_args(depth, depth_eq)
            _, a = before.run(settings, input_path=path)
            _, b = after.run(settings, input_path=path)
            d = b - a
            peak[(depth, depth_eq)] = db(float(np.max(np.abs(d))))
            level[(depth, depth_eq)] = db(float(np.sqrt(np.mean(d * d) / np.mean(a * a))))

    text = (f"{args.after} against {args.before}, held-out material at {host} Hz.\n\n"
            "Largest sample difference, dBFS:\n\n" + table(peak, decibels) + "\n\n"
            "Level of the difference against the output, dB:\n\n" + table(level, decibels) + "\n")
    print(text)
    write_report(text, args.out)


if __name__ == "__main__":
    main()
