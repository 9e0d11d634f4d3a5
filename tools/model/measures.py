"""The measures every tool reports with, defined once: decibels, error-to-signal
ratio and BS.1770 loudness. The ESR works on numpy arrays and torch tensors alike,
so the training loss and the reports measure the same thing."""
from typing import Optional

import numpy as np
from scipy.signal import lfilter

# 1 - 0.85 z^-1: weights the error towards the treble the ear hears best,
# the usual pre-emphasis for ESR on audio models.
PRE_EMPHASIS = 0.85


def db(amplitude_ratio: float) -> float:
    """An amplitude ratio in dB; zero, which has none, reads -600 dB."""
    return 20.0 * float(np.log10(max(float(amplitude_ratio), 1e-30)))


def pre_emphasis(x, coeff: float = PRE_EMPHASIS):
    return x[..., 1:] - coeff * x[..., :-1]


def esr(y, t, coeff: Optional[float] = None, floor: float = 1e-20):
    """Error-to-signal ratio of y against t over the last two axes (channels,
    samples), one value per leading index. floor is added to t's energy."""
    if coeff:
        y, t = pre_emphasis(y, coeff), pre_emphasis(t, coeff)
    return energy_ratio(y - t, t, floor)


def energy_ratio(e, t, floor: float = 1e-20):
    """Energy of e against the energy of t (+ floor) over the last two axes."""
    return (e ** 2).sum(axis=(-2, -1)) / ((t ** 2).sum(axis=(-2, -1)) + floor)


def k_weighting(rate: float):
    """The two K-weighting stages of BS.1770 (high shelf, then high pass) at any
    rate, from their analogue prototypes: ((b, a), (b, a))."""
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


def integrated_loudness(x: np.ndarray, rate: float) -> float:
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


def pink_noise(n: int, seed: int = 7, level_db: float = -20.0) -> np.ndarray:
    """n samples of pink noise (1/f power from the first bin), at level_db RMS."""
    rng = np.random.default_rng(seed)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    x = np.fft.irfft(spectrum, n)
    return x / np.sqrt(np.mean(x ** 2)) * 10 ** (level_db / 20)
