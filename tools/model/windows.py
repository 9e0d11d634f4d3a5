"""What a training batch is made of: knob settings and the signals each loss
term scores, drawn from the run's random stream."""
from typing import Optional, Sequence, Tuple

import numpy as np
from scipy.signal import resample_poly

from . import material

EQ_MARKS = [0.2, 0.4, 0.6, 0.8]


def sample_knobs(rng: np.random.Generator, batch: int) -> np.ndarray:
    """Whole range: Depth EQ off a quarter of the time, on the marks half the
    time (the panel's detents are where most users leave it), anywhere else
    on the rest."""
    u = rng.uniform(size=batch)
    eq = np.where(u < 0.25, 0.0,
                  np.where(u < 0.6, rng.choice(EQ_MARKS, batch), rng.uniform(0.2, 0.8, batch)))
    # Depth 0 must be transparent to within a fraction of a dB while the air
    # poles next to it are already moving, so it and its neighbourhood get
    # extra windows: exactly 0 a tenth of the time, |d| < 0.1 another 15 %.
    v = rng.uniform(size=batch)
    depth = np.where(v < 0.1, 0.0,
                     np.where(v < 0.25, rng.uniform(-0.1, 0.1, batch), rng.uniform(-1.0, 1.0, batch)))
    return np.stack([eq, depth], axis=1)


def edge_knobs(rng: np.random.Generator, count: int, eqs: Optional[Sequence[float]] = None) -> np.ndarray:
    """The strong end of the range, on the panel's grid: |Depth| of 10 and 15
    at every mark and the switch off (or at the Depth EQ amounts given). Each
    filter term is largest there, and uniform sampling puts only a fifth of
    its windows past |d| = 0.6."""
    eq = rng.choice([0.0] + EQ_MARKS if eqs is None else eqs, count)
    depth = rng.choice([-1.0, -2.0 / 3.0, 2.0 / 3.0, 1.0], count)
    return np.stack([eq, depth], axis=1)


def sample_audio(rng: np.random.Generator, audio: np.ndarray, batch: int, n: int, scored: int) -> np.ndarray:
    """Random windows of the training material at levels from -30 dB to +4 dB
    against the -1 dBFS peak the clips are stored at; the top end covers
    inputs driven hot through the input gain."""
    out = np.empty((batch, 2, n))
    for b in range(batch):
        while True:
            start = int(rng.integers(0, audio.shape[1] - n))
            x = np.asarray(audio[:, start:start + n], dtype=np.float64)
            # Near-silent windows (the gaps between clips, note tails) have an
            # ESR made of rounding noise, and dividing by their tiny energy
            # turns that noise into the largest gradient of the batch.
            if np.mean(x[:, -scored:] ** 2) > 10 ** (-50.0 / 10):
                break
        if rng.uniform() < 0.5:
            x = x[::-1]  # swap channels: left and right play the same role
        out[b] = x * 10 ** (rng.uniform(-30.0, 4.0) / 20)
    return out


def flat_noise(rng: np.random.Generator, count: int, n: int, rate: int, full_band: bool = False) -> np.ndarray:
    """White noise up to 24 kHz (as the material is) at -30 .. -6 dB RMS: at
    Depth 0 it holds the model to the top octave, where programme has too
    little energy for the ESR to notice a droop. full_band: up to half the
    model's rate instead."""
    if full_band:
        x = rng.standard_normal((count, 2, n))
    else:
        up = rate // material.HOST_RATE
        white = rng.standard_normal((count, 2, n // up + 64))
        x = resample_poly(white, up, 1, axis=2)[:, :, 32 * up:32 * up + n]
    level = 10 ** (rng.uniform(-30.0, -6.0, (count, 1, 1)) / 20)
    return x * level / np.sqrt(np.mean(x ** 2, axis=(1, 2), keepdims=True))


def periodic_sines(rng: np.random.Generator, cycles: np.ndarray, low_db: float, high_db: float,
                   n: int, scored: int) -> np.ndarray:
    """[count, 2, n]: a sine per window, the same in both channels, with the
    given whole number of cycles in the scored part, peak level drawn from
    low_db .. high_db dBFS and a random phase."""
    t = np.arange(n) - (n - scored)
    amp = 10 ** (rng.uniform(low_db, high_db, len(cycles)) / 20)
    phase = rng.uniform(0, 2 * np.pi, len(cycles))
    x = amp[:, None] * np.sin(2 * np.pi * cycles[:, None] * t[None, :] / scored + phase[:, None])
    return np.stack([x, x], axis=1)


def tone_cycles(rng: np.random.Generator, count: int, scored: int, rate: int) -> np.ndarray:
    """Whole numbers of cycles in the scored part for tones from 180 Hz to
    4.5 kHz, where harmonics up to the seventh stay in the band."""
    cycle = rate / scored  # 94 Hz at 96 kHz with 1024 scored
    return rng.integers(max(1, round(180.0 / cycle)), round(4500.0 / cycle), count)


def loud_tones(rng: np.random.Generator, count: int, n: int, scored: int, rate: int) -> Tuple[np.ndarray, np.ndarray]:
    """-> (x [count, 2, n], cycles in the scored part [count]). Sines from
    -12 to +1 dBFS peak, each a whole number of cycles in the
    scored part, so the error's spectrum there has the fundamental in one bin
    and the harmonics in theirs. Programme is rarely held at full scale, so
    without them the drive's harmonics are what the model learns last."""
    k = tone_cycles(rng, count, scored, rate)
    return periodic_sines(rng, k, -12.0, 1.0, n, scored), k


def quiet_tones(rng: np.random.Generator, count: int, n: int, scored: int, rate: int) -> Tuple[np.ndarray, np.ndarray]:
    """-> (x [count, 2, n], cycles [count]). The loud tones' frequencies at
    -24 to -12 dBFS peak, where the target's harmonics are 70 dB down."""
    k = tone_cycles(rng, count, scored, rate)
    return periodic_sines(rng, k, -24.0, -12.0, n, scored), k


def quiet_sines(rng: np.random.Generator, count: int, n: int, scored: int, rate: int) -> Tuple[np.ndarray, np.ndarray]:
    """-> (x [count, 2, n], cycles [count]). Sines at -30 to -12 dBFS peak from
    the lowest whole-cycle frequency to 20 kHz, spread evenly in octaves: the
    probes a response test uses, at the level it uses them."""
    top = int(20000.0 * scored / rate)
    k = np.round(np.exp(rng.uniform(0.0, np.log(top), count))).astype(int)
    return periodic_sines(rng, k, -30.0, -12.0, n, scored), k
