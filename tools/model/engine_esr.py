"""ESR of the plug-in's real output against the target, over the panel's grid
(Depth -15 .. 15 in steps of 5 by Depth EQ off, 1, 2, 3, 4), measured through
the renderer, so the C++ engine with the embedded documents, its resampling
and anti-alias filter are all in the figure.

    /usr/bin/python3 -m tools.model.engine_esr --model low-rate [--host 44100] [--renderer PATH] [--out FILE]

--model low-rate runs the renderer at a 48 kHz host rate, high-rate at 96 kHz,
so the engine picks that document; --host names another host rate for the
same model (44100 for the low-rate one). The input is the held-out
material at the host rate. The reference is the target run at the internal
rate on the same material, brought down to the host rate with an ideal
(polyphase) resampler. The renderer takes the plug-in's reported latency out;
what delay remains (the model's own, a fraction of a sample) is measured once
per run, at Depth 0 with Depth EQ off, taken out of the reference and printed
with the tables.

The tables give, per grid point, the worst held-out clip (every clip scored
whole, past its first 50 ms), without and with pre-emphasis (1 - 0.85 z^-1),
and without pre-emphasis once more with both sides band-limited to 20 kHz: the
material reaches 24 kHz, and the engine's rate conversion keeps 20 kHz and
rolls off above it.
"""
from typing import Optional
import argparse
import time
from fractions import Fraction

import numpy as np
from scipy.signal import ellip, resample_poly, sosfiltfilt


from . import models
from . import material
from . import target
from .measures import PRE_EMPHASIS, esr
from .renderer import DEFAULT_RENDERER, Renderer, knob_args
from .reports import DEPTHS, DEPTH_EQS, table, write_report
SETTLE_S = 0.05
MAX_DELAY = 64  # host samples searched for the engine's delay


def to_host(x: np.ndarray, rate: int, host: int) -> np.ndarray:
    ratio = Fraction(host, rate)
    return resample_poly(x, ratio.numerator, ratio.denominator, axis=1)


def reference(x_internal: np.ndarray, rate: int, host: int, depth: float, depth_eq: Optional[int]) -> np.ndarray:
    e = 0.0 if depth_eq is None else depth_eq / 5.0
    t = target.process(x_internal, float(rate), e, depth / 15.0)
    return to_host(t, rate, host)


def fractional_shift(x: np.ndarray, delay: float) -> np.ndarray:
    """Delays x [C, N] by `delay` samples (any real number) in the frequency
    domain; x is band-limited and padded, so the wrap-around is silence."""
    n = x.shape[1]
    size = 1 << int(np.ceil(np.log2(n + 2 * MAX_DELAY)))
    spectrum = np.fft.rfft(x, size, axis=1)
    phase = np.exp(-2j * np.pi * np.fft.rfftfreq(size) * delay)
    return np.fft.irfft(spectrum * phase, size, axis=1)[:, :n]


def measure_delay(y: np.ndarray, t: np.ndarray) -> float:
    """The delay of y against t, to a hundredth of a sample: integer lag by
    cross-correlation, then refined by least squares over fractional shifts,
    on the loudest second so the search stays quick."""
    n = min(y.shape[1], 1 << 16)
    energy = np.convolve((t ** 2).sum(axis=0), np.ones(n // 8), mode="valid")
    start = max(0, min(int(np.argmax(energy)) - n // 2, y.shape[1] - n))
    y, t = y[:, start:start + n], t[:, start:start + n]
    corr = np.fft.irfft(np.fft.rfft(y.sum(axis=0), 2 * y.shape[1]) *
                        np.conj(np.fft.rfft(t.sum(axis=0), 2 * y.shape[1])))
    # Lags either side of zero: what the renderer leaves may be a little early or late.
    lags = np.concatenate([np.arange(0, MAX_DELAY), np.arange(-MAX_DELAY, 0)])
    lag = int(lags[int(np.argmax(np.concatenate([corr[:MAX_DELAY], corr[-MAX_DELAY:]])))])
    candidates = np.arange(lag - 1.0, lag + 1.0, 0.01)
    errors = [np.sum((y - fractional_shift(t, d)) ** 2) for d in candidates]
    return float(candidates[int(np.argmin(errors))])


def audible(x: np.ndarray, rate: float) -> np.ndarray:
    """Zero-phase low-pass at 20 kHz, so both sides lose the same."""
    return sosfiltfilt(ellip(10, 0.01, 100, 20000.0, fs=rate, output="sos"), x, axis=-1)


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap)
    ap.add_argument("--host", type=int, help="host rate (default: 48000 for the low-rate model, 96000 for the high-rate)")
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    ap.add_argument("--out", help="also write the tables to this markdown file")
    ap.add_argument("--quick", action="store_true", help="only Depth 0 with Depth EQ off, the chain's floor")
    args = ap.parse_args()
    renderer = Renderer(args.renderer)

    t0 = time.time()
    host = args.host or models.BY_RATE[args.rate].host
    x_internal, clips = material.load("heldout", args.rate)
    x_internal = np.asarray(x_internal, dtype=np.float64)
    # Silence after the material, so the delayed tail is scored too.
    x_internal = np.concatenate([x_internal, np.zeros((2, 4 * MAX_DELAY))], axis=1)
    x_host = to_host(x_internal, args.rate, host)
    settle = int(SETTLE_S * host)
    spans = [(c["kind"], c["start"] * host // args.rate + settle, (c["start"] + c["length"]) * host // args.rate + MAX_DELAY)
             for c in clips]

    plain, pre, band, worst_kind = {}, {}, {}, {}
    wav_in = renderer.write_input(x_host, host)
    delay = None
    # Depth 0 with the switch off first: its delay holds for the whole grid.
    grid = [(0, None)] + [(d, q) for q in DEPTH_EQS for d in DEPTHS if (d, q) != (0, None)]
    for d, q in grid[:1] if args.quick else grid:
        y = renderer.run(knob_args(d, q), input_path=wav_in)[1][:, :x_host.shape[1]]
        t = reference(x_internal, args.rate, host, d, q)[:, :x_host.shape[1]]
        if delay is None:
            delay = measure_delay(y, t)
        t = fractional_shift(t, delay)
        scores = [(float(esr(y[:, a:b], t[:, a:b])), float(esr(y[:, a:b], t[:, a:b], PRE_EMPHASIS)), kind)
                  for kind, a, b in spans]
        worst = max(scores)
        plain[(d, q)], worst_kind[(d, q)] = worst[0], worst[2]
        pre[(d, q)] = max(s[1] for s in scores)
        ya, ta = audible(y, host), audible(t, host)
        band[(d, q)] = max(float(esr(ya[:, a:b], ta[:, a:b])) for _, a, b in spans)
        print(f"Depth {d:+3d}  Depth EQ {'off' if q is None else q}:  "
              f"{100 * worst[0]:.3f} % plain ({worst[2]}), {100 * pre[(d, q)]:.3f} % pre-emphasised, "
              f"{100 * band[(d, q)]:.3f} % below 20 kHz",
              flush=True)

    if args.quick:
        return
    top = max(plain, key=plain.get)
    text = (f"Internal rate {args.rate} Hz, renderer at {host} Hz, held-out clips: "
            f"{', '.join(c['kind'] for c in clips)}. Delay left after the reported latency: {delay:.2f} samples "
            f"at {host} Hz, taken out of the reference.\n\n"
            f"ESR without pre-emphasis, worst clip, %:\n\n{table(plain)}\n\n"
            f"ESR with pre-emphasis (1 - {PRE_EMPHASIS} z^-1), worst clip, %:\n\n{table(pre)}\n\n"
            f"ESR without pre-emphasis, both sides band-limited to 20 kHz, worst clip, %:\n\n{table(band)}\n\n"
            f"Worst point without pre-emphasis: {100 * plain[top]:.2f} % at Depth {top[0]:+d}, "
            f"Depth EQ {'off' if top[1] is None else top[1]} ({worst_kind[top]}).\n")
    print("\n" + text)
    print(f"({time.time() - t0:.0f} s)")
    write_report(text, args.out)


if __name__ == "__main__":
    main()
