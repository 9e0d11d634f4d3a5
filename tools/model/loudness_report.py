#!/usr/bin/env -S /usr/bin/python3
"""Loudness change of the plug-in on real programme: held-out speech and music
(clips training never saw) and pink noise, rendered at a host rate for every
Depth EQ setting at Depth -15, -7.5, +7.5 and +15, measured as integrated
loudness (ITU-R BS.1770: K-weighting, 400 ms blocks, absolute and relative
gates) against the same clip through the plug-in at Depth 0.

    /usr/bin/python3 tools/training/loudness.py [--host 48000] [--out FILE]

Pink noise has far more treble than programme, whose long-term spectrum falls
about 6 dB per octave above 500 Hz, so a trim set on noise says little about
speech or music; this is what a listener's meter reads.
"""
import argparse
import os
import sys
from fractions import Fraction

import numpy as np
from scipy.signal import lfilter, resample_poly

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import material  # noqa: E402
from panel import DEFAULT_RENDERER, DEPTH_EQS, Renderer, knob_args, write_report  # noqa: E402

DEPTHS = [-15, -7.5, 7.5, 15]


def k_weighting(rate):
    """The two K-weighting stages of BS.1770 (high shelf, then high pass) at any
    rate, from their analogue prototypes."""
    # Shelf: +4 dB above about 1.7 kHz; high pass at 38 Hz (Q 0.5).
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / rate)
    vh = 10 ** (gain_db / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f1, q1 = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f1 / rate)
    a0 = 1 + k / q1 + k * k
    hp_b = [1.0, -2.0, 1.0]
    hp_a = [1.0, 2 * (k * k - 1) / a0, (1 - k / q1 + k * k) / a0]
    return (shelf_b, shelf_a), (hp_b, hp_a)


def integrated_loudness(x, rate):
    """x [channels, N] -> LUFS, gated as BS.1770-4 gates it."""
    (b1, a1), (b2, a2) = k_weighting(rate)
    y = lfilter(b2, a2, lfilter(b1, a1, x, axis=1), axis=1)
    block, hop = int(0.4 * rate), int(0.1 * rate)
    powers = np.array([np.mean(y[:, s:s + block] ** 2, axis=1).sum()
                       for s in range(0, y.shape[1] - block + 1, hop)])
    if len(powers) == 0:
        return -np.inf
    lufs = -0.691 + 10 * np.log10(powers + 1e-30)
    kept = powers[lufs > -70.0]
    if len(kept) == 0:
        return -np.inf
    relative = -0.691 + 10 * np.log10(kept.mean()) - 10.0
    kept = powers[(lufs > -70.0) & (lufs > relative)]
    return float(-0.691 + 10 * np.log10(kept.mean()))


def pink_noise(n, seed=7):
    rng = np.random.default_rng(seed)
    white = rng.standard_normal(n)
    spectrum = np.fft.rfft(white)
    f = np.fft.rfftfreq(n)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    x = np.fft.irfft(spectrum, n)
    return x / np.sqrt(np.mean(x ** 2)) * 10 ** (-20 / 20)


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
