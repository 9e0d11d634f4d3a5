"""Loudness change of the plug-in on real programme: held-out speech and music
(clips training never saw) and pink noise, rendered at a host rate for every
Depth EQ setting at Depth -15, -7.5, +7.5 and +15, measured as integrated
loudness (ITU-R BS.1770: K-weighting, 400 ms blocks, absolute and relative
gates) against the same clip through the plug-in at Depth 0.

    /usr/bin/python3 -m tools.model.loudness_report [--host 48000] [--out FILE]

Pink noise has far more treble than programme, whose long-term spectrum falls
about 6 dB per octave above 500 Hz, so a trim set on noise says little about
speech or music; this is what a listener's meter reads.
"""
import argparse
import os
import sys
from fractions import Fraction

import numpy as np
from scipy.signal import resample_poly

HERE = os.path.dirname(os.path.abspath(__file__))

from . import material
from .measures import integrated_loudness, pink_noise
from .renderer import DEFAULT_RENDERER, Renderer, knob_args
from .reports import DEPTH_EQS, write_report

DEPTHS = [-15, -7.5, 7.5, 15]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--host", type=int, default=48000)
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    ap.add_argument("--out", help="also write the table to this markdown file")
    args = ap.parse_args()
    renderer = Renderer(args.renderer)
    internal = 96000 if args.host <= 48000 else 192000
    ratio = Fraction(args.host, internal)

    x_internal, clips = material.load("heldout", internal)
    programme = {}
    for c in clips:
        if c["kind"] in ("speech", "music"):
            clip = np.asarray(x_internal[:, c["start"]:c["start"] + c["length"]], dtype=np.float64)
            programme.setdefault(c["kind"], []).append(resample_poly(clip, ratio.numerator, ratio.denominator, axis=1))
    noise = pink_noise(4 * args.host)
    programme["pink noise"] = [np.stack([noise, noise])]

    rows = []
    for kind, signals in programme.items():
        for q in DEPTH_EQS:
            changes = {d: [] for d in DEPTHS}
            for x in signals:
                path = renderer.write_input(x, args.host)
                base = integrated_loudness(renderer.run(knob_args(0, q), input_path=path)[1], args.host)
                for d in DEPTHS:
                    y = renderer.run(knob_args(d, q), input_path=path)[1]
                    changes[d].append(integrated_loudness(y, args.host) - base)
            cells = []
            for d in DEPTHS:
                lo, hi = min(changes[d]), max(changes[d])
                cells.append(f"{lo:+.1f}" if abs(hi - lo) < 0.05 else f"{lo:+.1f} .. {hi:+.1f}")
            rows.append(f"| {kind} | {'off' if q is None else q} | " + " | ".join(cells) + " |")
            print(rows[-1], flush=True)

    header = ("| material | Depth EQ | " + " | ".join(f"Depth {d:+g}" for d in DEPTHS) + " |\n"
              + "|---" * (len(DEPTHS) + 2) + "|\n")
    text = (f"Loudness change against Depth 0, LU (BS.1770 integrated), {args.host} Hz host; "
            f"a range where the clips differ:\n\n" + header + "\n".join(rows) + "\n")
    print("\n" + text)
    write_report(text, args.out)


if __name__ == "__main__":
    main()
