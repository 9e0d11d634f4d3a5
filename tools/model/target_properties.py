"""Measures the target effect against the properties it promises and prints them.

    /usr/bin/python3 -m tools.model.target_properties [--fs 96000]
    /usr/bin/python3 -m tools.model.target_properties --engine 48000 [--renderer PATH]

With --engine the same measurements run on the plug-in itself, through the
renderer at that host rate (48000 uses the 96 kHz model, 96000 the 192 kHz
one), so the trained models are held to the target's promises.
"""
import argparse
import os
import sys

import numpy as np

from . import target
from .renderer import DEFAULT_RENDERER, Renderer

DEPTHS = [-15, -10, -5, 0, 5, 10, 15]
EQS = [("off", 0.0), ("LF", 0.2), ("LM", 0.4), ("HM", 0.6), ("HF", 0.8)]
M18 = 10.0 ** (-18.0 / 20.0)


class Engine:
    """target.process's signature, answered by the renderer at the host rate fs."""

    def __init__(self, renderer):
        self.renderer = Renderer(renderer)

    def __call__(self, x, fs, eq, depth):
        x = np.asarray(x, dtype=np.float64)
        knobs = ["--set", f"Depth={15.0 * depth:.4f}"]
        knobs += (["--set", "Depth EQ Switch=0"] if eq <= 0.0
                  else ["--set", "Depth EQ Switch=1", "--set", f"Depth EQ={5.0 * eq:.4f}"])
        return self.renderer.run(knobs, np.vstack([x, x]), fs)[1][0]


process = target.process


def sine_gain_db(fs, eq, depth, f, level=M18):
    """Gain at the fundamental after the filters have settled."""
    n_settle = int(fs * 0.1)
    # Whole cycles, so the projection onto sin and cos is exact.
    n = int(round(fs * max(1, round(0.1 * f)) / f))
    t = np.arange(n_settle + n) / fs
    y = process(level * np.sin(2 * np.pi * f * t), fs, eq, depth)[n_settle:]
    tt = t[n_settle:]
    c = 2 * np.mean(y * np.cos(2 * np.pi * f * tt))
    s = 2 * np.mean(y * np.sin(2 * np.pi * f * tt))
    return 20 * np.log10(np.hypot(c, s) / level)


def thd_percent(fs, eq, depth, level, f=1000.0):
    n = int(fs)  # 1 s: integer number of cycles, so the FFT bins are clean
    t = np.arange(n + int(fs * 0.1)) / fs
    y = process(level * np.sin(2 * np.pi * f * t), fs, eq, depth)[-n:]
    spectrum = np.abs(np.fft.rfft(y))
    k = int(round(f * n / fs))
    harm = [spectrum[k * m] for m in range(2, 10) if k * m < len(spectrum)]
    return 100 * np.sqrt(np.sum(np.square(harm))) / spectrum[k]


def pink(fs, seconds, rng):
    n = int(fs * seconds)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / fs)
    g = np.where((f >= 20) & (f <= 20000), 1 / np.sqrt(np.maximum(f, 1)), 0)
    x = np.fft.irfft(spectrum * g, n)
    return x * (M18 / np.sqrt(np.mean(x ** 2)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fs", type=float, default=96000.0)
    ap.add_argument("--engine", type=float, metavar="HOST_RATE", help="measure the plug-in instead")
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    args = ap.parse_args()
    fs = args.fs
    if args.engine:
        global process
        process, fs = Engine(args.renderer), args.engine
        print(f"the plug-in through the renderer at a {fs:.0f} Hz host\n")
    else:
        print(f"target at {fs:.0f} Hz\n")

    freqs = np.geomspace(20, 20000, 61 if not args.engine else 31)
    flat = [sine_gain_db(fs, eq, 0.0, f) for _, eq in EQS[:2] for f in freqs]
    print(f"d = 0, -18 dBFS sines 20 Hz..20 kHz: response {min(flat):+.3f} .. {max(flat):+.3f} dB"
          f"  (want within +-0.5)")
    print(f"d = 0, THD at -18 dBFS 1 kHz: {thd_percent(fs, 0.2, 0.0, M18):.3f} %  (want < 0.3)\n")

    print("change against d = 0 at -18 dBFS, dB (region: where |change| is largest at d = +-1)")
    probe = np.geomspace(40, 18000, 41 if not args.engine else 23)
    for name, eq in EQS:
        base = np.array([sine_gain_db(fs, eq, 0.0, f) for f in probe])
        up = np.array([sine_gain_db(fs, eq, 1.0, f) for f in probe]) - base
        dn = np.array([sine_gain_db(fs, eq, -1.0, f) for f in probe]) - base
        if eq > 0:
            fc = target.region_hz(eq)
            at = [sine_gain_db(fs, eq, d, fc) - sine_gain_db(fs, eq, 0.0, fc) for d in (1.0, -1.0)]
            peak = probe[np.argmax(up)]
            print(f"  {name:3s} fc {fc:7.0f} Hz: d=+1 {at[0]:+5.2f}, d=-1 {at[1]:+5.2f} at fc;"
                  f" largest boost at {peak:6.0f} Hz, largest cut at {probe[np.argmin(dn)]:6.0f} Hz")
        else:
            lo = [sine_gain_db(fs, 0.0, d, 100.0) - sine_gain_db(fs, 0.0, 0.0, 100.0) for d in (1.0, -1.0)]
            hi = [sine_gain_db(fs, 0.0, d, 10000.0) - sine_gain_db(fs, 0.0, 0.0, 10000.0) for d in (1.0, -1.0)]
            print(f"  off (tilt): d=+1 {lo[0]:+5.2f} at 100 Hz, {hi[0]:+5.2f} at 10 kHz;"
                  f" d=-1 {lo[1]:+5.2f} at 100 Hz, {hi[1]:+5.2f} at 10 kHz;"
                  f" smallest |change| over 40 Hz..18 kHz at d=+1: {np.min(np.abs(up)):.2f} dB")

    print("\nloudness: RMS of -18 dBFS pink noise, dB against d = 0 (Depth -15 .. 15)")
    x = pink(fs, 2.0, np.random.default_rng(5))
    ref = np.sqrt(np.mean(x ** 2))
    for name, eq in EQS:
        lv = [20 * np.log10(np.sqrt(np.mean(process(x, fs, eq, d / 15) ** 2)) / ref)
              for d in DEPTHS]
        print(f"  {name:3s} " + " ".join(f"{v:+5.2f}" for v in lv) + f"   spread {max(lv) - min(lv):.2f}")

    print("\nTHD of a 1 kHz sine, % (0 dBFS want 1..5, -18 dBFS want < 0.3)")
    for name, eq in (("off", 0.0), ("LF", 0.2), ("HM", 0.6)):
        for d in (-1.0, 0.0, 1.0):
            print(f"  {name:3s} d={d:+.0f}: 0 dBFS {thd_percent(fs, eq, d, 1.0):5.2f}"
                  f"   -18 dBFS {thd_percent(fs, eq, d, M18):6.3f}")
    # "More Color": 7 dB into the default setting, 7 dB back out.
    for lv in (-7.0, 0.0):
        g = 10 ** (lv / 20)
        print(f"  More Color: {lv:+.0f} dBFS source, +7 dB in: "
              f"{thd_percent(fs, 0.2, 0.0, g * 10 ** (7 / 20)):.2f} %")


if __name__ == "__main__":
    main()
