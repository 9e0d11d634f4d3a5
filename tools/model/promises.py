"""What Depth promises a listener, measured: on the target, or on the plug-in
through the renderer.

    /usr/bin/python3 -m tools.model.promises [--model low-rate]      # the target
    /usr/bin/python3 -m tools.model.promises --engine 48000 [--check] # the plug-in

--engine measures the plug-in at that host rate (48000 runs the low-rate
model, 96000 the high-rate one); without it the target runs at the rate of
--model.
Loudness (ITU-R BS.1770 integrated) is measured on 8 songs and 4 spoken
sentences that neither training nor the held-out ESR uses, output against
input. Responses are H1 = Pxy / Pxx of programme-like noise at -30 dBFS RMS,
read in third-octaves, against Depth 0. --check exits nonzero when a promise
is broken.
"""
import argparse
import sys
from typing import Callable, Dict, List, Optional, Tuple

import numpy as np
from scipy.signal import csd, welch

from . import models
from . import material, target
from .measures import integrated_loudness
from .renderer import DEFAULT_RENDERER, Renderer, knob_args
from .reports import write_report

MARKS: List[Tuple[str, Optional[int]]] = [("off", None), ("LF", 1), ("LM", 2), ("HM", 3), ("HF", 4)]
THIRDS = 1000.0 * 2.0 ** (np.arange(-17, 14) / 3.0)  # 20 Hz .. 20 kHz
Process = Callable[[np.ndarray, float, Optional[int]], np.ndarray]


def iso_air_db_per_m(f: np.ndarray, celsius: float = 20.0, humidity: float = 50.0) -> np.ndarray:
    """ISO 9613-1 air absorption at sea-level pressure, dB per metre (Bass et al.)."""
    t, t0, t01 = 273.15 + celsius, 293.15, 273.16
    h = humidity * 10 ** (-6.8346 * (t01 / t) ** 1.261 + 4.6151)
    fr_o = 24 + 4.04e4 * h * (0.02 + h) / (0.391 + h)
    fr_n = (t / t0) ** -0.5 * (9 + 280 * h * np.exp(-4.170 * ((t / t0) ** (-1 / 3) - 1)))
    return 8.686 * f ** 2 * (1.84e-11 * (t / t0) ** 0.5 + (t / t0) ** -2.5 * (
        0.01275 * np.exp(-2239.1 / t) / (fr_o + f ** 2 / fr_o)
        + 0.1068 * np.exp(-3352.0 / t) / (fr_n + f ** 2 / fr_n)))


def programme_noise(rate: float, seconds: float = 8.0, seed: int = 11) -> np.ndarray:
    """Stereo noise with the reference programme spectrum at -30 dBFS RMS."""
    n = int(rate * seconds)
    rng = np.random.default_rng(seed)
    f = np.fft.rfftfreq(n, 1 / rate)
    shape = np.where((f >= 15) & (f <= 23000), 1 / np.sqrt(np.maximum(f, 1)), 0.0)
    shape = shape / np.sqrt(1 + (f / 1000) ** 2) * (f / 50) ** 2 / (1 + (f / 50) ** 2)
    x = np.fft.irfft(np.fft.rfft(rng.standard_normal((2, n)), axis=1) * shape, n, axis=1)
    return x * (10 ** (-30 / 20) / np.sqrt(np.mean(x ** 2)))


def thirds_db(x: np.ndarray, y: np.ndarray, rate: float) -> np.ndarray:
    """|H1| in dB per third-octave, channels pooled."""
    size = 1 << int(np.ceil(np.log2(rate / 1.5)))  # bins under 1.5 Hz apart: 20 Hz is resolved
    f, pxy = csd(x, y, fs=rate, nperseg=size, axis=1)
    _, pxx = welch(x, fs=rate, nperseg=size, axis=1)
    h = np.abs(pxy.sum(axis=0) / pxx.sum(axis=0)) ** 2
    out = []
    for c in THIRDS:
        # The top third reaches 22.6 kHz; the promises stop at 20 kHz, where
        # a host-rate conversion rolls off.
        band = (f >= c * 2 ** (-1 / 6)) & (f < min(c * 2 ** (1 / 6), 20000.0))
        out.append(10 * np.log10(np.mean(h[band])) if band.any() else np.nan)
    return np.array(out)


class Subject:
    """One knob setting in, audio out: the target at its rate, or the plug-in."""

    def __init__(self, engine_host: Optional[int], rate: int, renderer: str):
        self.renderer = Renderer(renderer) if engine_host else None
        self.rate = float(engine_host or rate)

    def __call__(self, x: np.ndarray, depth: float, mark: Optional[int]) -> np.ndarray:
        if self.renderer:
            return self.renderer.run(knob_args(depth, mark), x, self.rate)[1]
        eq = 0.0 if mark is None else mark / 5.0
        return target.process(x, self.rate, eq, depth / 15.0)


class Report:
    """Prints as it goes and keeps the text, for --out."""

    def __init__(self):
        self.failures: List[str] = []
        self.lines: List[str] = []

    def say(self, text: str) -> None:
        print(text, flush=True)
        self.lines.append(text)

    def line(self, ok: bool, text: str) -> None:
        self.say(("  ok    " if ok else "  FAIL  ") + text)
        if not ok:
            self.failures.append(text)


def loudness_changes(subject: Subject, clips, depths) -> Dict[Tuple[str, float], np.ndarray]:
    """{(mark name, depth): output minus input LU per clip}."""
    dry = [integrated_loudness(x, subject.rate) for _, x in clips]
    out = {}
    for name, mark in MARKS:
        for d in depths:
            out[(name, d)] = np.array([integrated_loudness(subject(x, d, mark), subject.rate) - l0
                                       for (_, x), l0 in zip(clips, dry)])
    return out


def check_loudness(subject: Subject, clips, report: Report) -> None:
    report.say("loudness on programme, output minus input, LU (min / median / max over 12 clips)")
    changes = loudness_changes(subject, clips, [-15, 0, 7.5, 15])
    dry = [integrated_loudness(x, subject.rate) for _, x in clips]
    for name, _ in MARKS:
        row = "  ".join(f"{d:+5.1f}: {v.min():+5.2f} / {np.median(v):+5.2f} / {v.max():+5.2f}"
                        for d in (-15, 0, 7.5, 15) for v in [changes[(name, d)]])
        report.say(f"  {name:3s} {row}")
    worst0 = max(np.max(np.abs(changes[(n, 0)])) for n, _ in MARKS)
    clip = int(np.argmax(np.abs(changes[("off", 0)])))
    report.line(worst0 <= 0.2, f"Depth 0 changes loudness by at most 0.2 LU: {worst0:.2f}, on a {clips[clip][0]}"
                f" clip at {dry[clip]:.1f} LUFS (the clips: {min(dry):.1f} .. {max(dry):.1f} LUFS, -1 dBFS peak)")
    quieter = min(changes[(n, d)].min() for n, _ in MARKS for d in (7.5, 15))
    report.line(quieter >= -0.5, f"forward makes no clip quieter than -0.5 LU: worst {quieter:+.2f}")
    medians = [np.median(changes[(n, 15)]) for n, _ in MARKS]
    report.line(2.0 <= min(medians) and max(medians) <= 5.0,
                f"Depth +15 median gain within +2 .. +5 LU: {min(medians):+.2f} .. {max(medians):+.2f}")
    most = max(changes[(n, 15)].max() for n, _ in MARKS)
    report.line(most <= 6.5, f"Depth +15 raises no clip more than 6.5 LU: {most:+.2f}")
    louder = max(changes[(n, -15)].max() for n, _ in MARKS)
    report.line(louder <= 0.0, f"Depth -15 makes no clip louder: loudest {louder:+.2f}")
    back = max(np.median(changes[(n, -15)]) for n, _ in MARKS)
    report.line(back <= -2.5, f"Depth -15 median at most -2.5 LU: {back:+.2f}")


def check_responses(subject: Subject, report: Report) -> None:
    x = programme_noise(subject.rate)
    f = THIRDS
    at = {c: int(np.argmin(np.abs(np.log(f / c)))) for c in (1000.0, 2000.0, 10000.0, 20000.0)}
    report.say("responses against Depth 0, dB, third-octaves")
    weights = target.reference_weights(f)
    for name, mark in MARKS:
        base = thirds_db(x, subject(x, 0, mark), subject.rate)
        resp = {d: thirds_db(x, subject(x, d, mark), subject.rate) - base
                for d in (-15, -12, -9, -6, -3, -1, 1, 3, 6, 9, 12, 15, -7.5)}
        flat = thirds_db(x, x, subject.rate)
        worst = np.nanmax(np.abs(base - flat))
        report.line(worst <= 0.15, f"{name}: Depth 0 within 0.15 dB of the input 20 Hz .. 20 kHz: {worst:.3f}")
        # Back: no rise from 2 to 20 kHz (a notch would rise after its dip).
        rises = []
        for d in (-15, -12, -9, -7.5, -6, -3, -1):
            r = resp[d][at[2000.0]:at[20000.0] + 1]
            rises.append(np.max(r - np.minimum.accumulate(r)))
        report.line(max(rises) <= 1.5, f"{name}: back never rises by more than 1.5 dB from 2 to 20 kHz: {max(rises):.2f}")
        tens = [0.0] + [resp[d][at[10000.0]] for d in (-1, -3, -6, -9, -12, -15)]
        report.line(bool(np.all(np.diff(tens) < 0)),
                    f"{name}: 10 kHz falls with every step back: " + " ".join(f"{v:+.1f}" for v in tens))
        if mark is None:
            rel = resp[-15] - resp[-15][at[1000.0]]
            band = (f >= 1000) & (f <= 10500)
            iso = -(iso_air_db_per_m(f) - iso_air_db_per_m(1000.0)) * target.distance_m(-1.0)
            err = np.max(np.abs(rel[band] - iso[band]))
            report.line(err <= 1.0, f"off: Depth -15 is ISO 9613-1 air absorption at {target.distance_m(-1.0):.0f} m "
                        f"within 1 dB, 1 .. 10 kHz: {err:.2f} (at 10 kHz {rel[at[10000.0]]:+.1f}, ISO {iso[at[10000.0]]:+.1f})")
        else:
            centre = target.region_hz(mark / 5.0)
            k = int(np.argmin(np.abs(np.log(f / centre))))
            peak = int(np.nanargmax(resp[15]))
            report.line(abs(peak - k) <= 1 and resp[15][k] >= 6.0,
                        f"{name}: Depth +15 lifts most at the mark ({centre:.0f} Hz): {resp[15][k]:+.1f} dB there,"
                        f" largest {resp[15][peak]:+.1f} at {f[peak]:.0f} Hz")
            report.line(resp[-15][k] <= -5.0, f"{name}: Depth -15 cuts the mark by at least 5 dB: {resp[-15][k]:+.1f}")
        # Loudness on the reference spectrum, step by step (steps of 1 taken from
        # the measured responses at a few depths and the rest by the target's shape).
        valid = ~np.isnan(base)
        levels = [10 * np.log10(np.sum(weights[valid] * 10 ** (resp[d][valid] / 10)) / np.sum(weights[valid]))
                  for d in (-15, -12, -9, -6, -3, -1)] + [0.0] + [
            10 * np.log10(np.sum(weights[valid] * 10 ** (resp[d][valid] / 10)) / np.sum(weights[valid]))
            for d in (1, 3, 6, 9, 12, 15)]
        steps = np.diff(levels) / np.diff([-15, -12, -9, -6, -3, -1, 0, 1, 3, 6, 9, 12, 15])
        report.line(bool(np.all(steps > 0) and np.all(steps <= 0.6)),
                    f"{name}: reference loudness rises with Depth, at most 0.6 LU a step:"
                    f" {levels[0]:+.2f} .. {levels[-1]:+.2f}, steps {steps.min():.2f} .. {steps.max():.2f}")


def thd_percent(subject: Subject, level: float, depth: float, mark: Optional[int]) -> float:
    rate = subject.rate
    n = int(rate)
    t = np.arange(n + int(rate * 0.1)) / rate
    x = level * np.sin(2 * np.pi * 1000.0 * t)
    y = subject(np.stack([x, x]), depth, mark)[0, -n:]
    spectrum = np.abs(np.fft.rfft(y))
    k = 1000
    harm = [spectrum[k * m] for m in range(2, 10) if k * m < len(spectrum)]
    return 100 * np.sqrt(np.sum(np.square(harm))) / spectrum[k]


def check_colour(subject: Subject, report: Report) -> None:
    loud = thd_percent(subject, 1.0, 0, 1)
    quiet = thd_percent(subject, 10 ** (-18 / 20), 0, 1)
    report.line(1.0 <= loud <= 5.0, f"THD of a 0 dBFS 1 kHz sine at Depth 0 within 1 .. 5 %: {loud:.2f}")
    report.line(quiet < 0.3, f"THD at -18 dBFS below 0.3 %: {quiet:.3f}")


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap, "run the target at this model's rate")
    ap.add_argument("--engine", type=int, metavar="HOST_RATE", help="measure the plug-in at this host rate")
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    ap.add_argument("--check", action="store_true", help="exit nonzero when a promise is broken")
    ap.add_argument("--out", help="also write the report to this file")
    args = ap.parse_args()
    subject = Subject(args.engine, args.rate, args.renderer)
    report = Report()
    report.say(f"{'The plug-in at a' if args.engine else 'The target at'} {subject.rate:.0f} Hz{' host' if args.engine else ''}\n")
    check_responses(subject, report)
    check_colour(subject, report)
    check_loudness(subject, material.listening(int(subject.rate)), report)
    report.say(f"\n{len(report.failures)} promise(s) broken" if report.failures else "\nevery promise kept")
    write_report("```\n" + "\n".join(report.lines) + "\n```\n", args.out)
    if args.check and report.failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
