"""What the host-rate conversion leaves in the plug-in's output, measured
through the renderer at Depth 0 (the default settings: Depth EQ on at mark 1,
both gains 0 dB):

    /usr/bin/python3 -m tools.model.conversion [--renderer PATH] [--out docs/conversion.md]

Other tones: a sine at -20 dBFS in both channels at each of 31 frequencies,
20 Hz .. 20 kHz a tenth of a decade apart, at 44.1 and 48 kHz hosts. After a
quarter second to settle, 2^17 samples of each channel go through a Kaiser
window (beta 20: 7 bins from a tone its leakage is 160 dB down) and an FFT
padded to four times the length, so a component's peak is read within 0.05 dB.
The figure is the largest bin from 20 Hz to 20 kHz further than 12 bins from
the tone and each of its harmonics, in dB against the tone's peak, per channel
(the model's two channels are not alike). Harmonics that fold back into the
band, at the host's rate or the model's, count.

Null: band-limited pink noise (20 Hz .. 20 kHz, brick-wall, independent in the
two channels) at -18 dBFS RMS, one period of 2^17 .. 2^19 samples (about 3 s)
played twice; on the second, the output less the input, 20 Hz .. 20 kHz, both
channels together, against the input, at 44.1 to 192 kHz hosts. The renderer
takes the reported latency out; the delay left (the model's own, a fraction of
a sample) is printed beside the null and not taken out.
"""
import argparse
from typing import Dict, List, Tuple

import numpy as np
from scipy.signal.windows import kaiser

from .engine_esr import measure_delay
from .measures import db
from .renderer import DEFAULT_RENDERER, Renderer, knob_args
from .reports import write_report
from .signals import shaped_noise

TONE_RATES = (44100, 48000)
NULL_RATES = (44100, 48000, 88200, 96000, 176400, 192000)
TONES = 20.0 * 10.0 ** (np.arange(31) / 10.0)  # 20 Hz .. 20 kHz
TONE_DBFS, NOISE_DBFS = -20.0, -18.0
ORDER, PAD, BETA, GUARD_BINS = 17, 4, 20.0, 12
SETTINGS = knob_args(0.0, 1)  # the defaults, spelt out
LOW, HIGH = 20.0, 20000.0


def other_tones(renderer: Renderer, rate: int, f: float) -> List[Tuple[float, float]]:
    """Per channel, the largest component that is neither the tone nor a
    harmonic, in dB against the tone, and its frequency."""
    n, settle = 1 << ORDER, rate // 4
    t = np.arange(settle + n) / rate
    x = 10.0 ** (TONE_DBFS / 20.0) * np.sin(2.0 * np.pi * f * t)
    _, y = renderer.run(SETTINGS, np.stack([x, x]), rate)
    spectra = np.abs(np.fft.rfft(y[:, settle:] * kaiser(n, BETA, sym=False), PAD * n, axis=1))
    hz = np.fft.rfftfreq(PAD * n, 1.0 / rate)
    bin_hz = rate / n
    near = np.abs(hz - f) <= 3 * bin_hz
    harmonic = np.maximum(1.0, np.round(hz / f)) * f
    others = (hz >= LOW) & (hz <= HIGH) & (np.abs(hz - harmonic) > GUARD_BINS * bin_hz)
    worst = []
    for s in spectra:
        k = int(np.argmax(np.where(others, s, 0.0)))
        worst.append((db(s[k] / s[near].max()), float(hz[k])))
    return worst


def null(renderer: Renderer, rate: int, seed: int = 18) -> Tuple[float, float]:
    """Output less input against the input, dB, 20 Hz .. 20 kHz, and the
    delay left in the output, samples."""
    n = 1 << int(np.ceil(np.log2(2.5 * rate)))
    x = shaped_noise(np.random.default_rng(seed), (2,), n, rate, LOW, HIGH) * 10.0 ** (NOISE_DBFS / 20.0)
    _, y = renderer.run(SETTINGS, np.tile(x, 2), rate)
    # Float32 is what the renderer took in and gave out.
    x = x.astype(np.float32).astype(np.float64)
    y = y[:, n:]
    hz = np.fft.rfftfreq(n, 1.0 / rate)
    band = (hz >= LOW) & (hz <= HIGH)
    d, r = np.fft.rfft(y - x, axis=1)[:, band], np.fft.rfft(x, axis=1)[:, band]
    return db(np.sqrt(np.sum(np.abs(d) ** 2) / np.sum(np.abs(r) ** 2))), measure_delay(y, x)


def report(tones: Dict[int, List[List[Tuple[float, float]]]], nulls: Dict[int, Tuple[float, float]]) -> str:
    columns = [(r, c) for r in tones for c in range(2)]
    lines = ["Other tones, -20 dBFS sines in both channels at Depth 0, 20 Hz .. 20 kHz: the largest",
             "component that is neither the tone nor a harmonic, dB against the tone", "",
             "| tone, Hz | " + " | ".join(f"{r / 1000:g} kHz, {('left', 'right')[c]}" for r, c in columns) + " |",
             "|---|" + "---|" * len(columns)]
    for i, f in enumerate(TONES):
        lines.append(f"| {f:.0f} | " + " | ".join(
            f"{tones[r][i][c][0]:.1f} (at {tones[r][i][c][1]:.0f} Hz)" for r, c in columns) + " |")
    lines.append("| **worst** | " + " | ".join(f"**{max(v[c] for v in tones[r])[0]:.1f}**" for r, c in columns) + " |")
    lines += ["", "Null, Depth 0 less the input, -18 dBFS pink noise, 20 Hz .. 20 kHz", "",
              "| host | null, dB | delay left, samples |", "|---|---|---|"]
    lines += [f"| {r / 1000:g} kHz | {v:.1f} | {d:+.2f} |" for r, (v, d) in nulls.items()]
    return "\n".join(lines) + "\n"


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    ap.add_argument("--out", help="also write the tables to this Markdown file")
    args = ap.parse_args()
    renderer = Renderer(args.renderer)
    tones = {r: [other_tones(renderer, r, f) for f in TONES] for r in TONE_RATES}
    nulls = {r: null(renderer, r) for r in NULL_RATES}
    text = ("" if args.renderer == DEFAULT_RENDERER else f"{args.renderer}\n\n") + report(tones, nulls)
    print(text)
    write_report(text, args.out)


if __name__ == "__main__":
    main()
