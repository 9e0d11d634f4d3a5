"""Test and training signals, built at the model's internal sample rate.

Everything is float64 numpy until the caller converts it, and every random
draw comes from the generator passed in, so a fixed seed gives fixed signals.
"""
import numpy as np

MINUS_6_DBFS = 10.0 ** (-6.0 / 20.0)
MINUS_18_DBFS = 10.0 ** (-18.0 / 20.0)


def shaped_noise(rng, shape, n, fs, lo_hz, hi_hz, slope=-1.0):
    """Gaussian noise with power ~ f**slope between lo_hz and hi_hz, unit RMS.

    Shaping in the frequency domain gives brick-wall band edges, which is what
    oversampled program material looks like: nothing near the internal
    Nyquist frequency.
    """
    spectrum = np.fft.rfft(rng.standard_normal(tuple(shape) + (n,)), axis=-1)
    f = np.fft.rfftfreq(n, 1.0 / fs)
    gain = np.zeros_like(f)
    band = (f >= lo_hz) & (f <= hi_hz)
    gain[band] = f[band] ** (slope / 2.0)
    out = np.fft.irfft(spectrum * gain, n, axis=-1)
    return out / np.sqrt(np.mean(out ** 2, axis=-1, keepdims=True) + 1e-30)


def decaying_tone(fs, n, f0, start, decay_s, partials=6, phase=0.0):
    """A plucked-string-like note: harmonics falling off as 1/k, exponential decay."""
    t = np.arange(n) - start
    on = t >= 0
    ts = np.where(on, t, 0) / fs
    out = np.zeros(n)
    for k in range(1, partials + 1):
        if k * f0 < 0.45 * fs:
            out += np.sin(2 * np.pi * k * f0 * ts + phase * k) / k
    return np.where(on, out * np.exp(-ts / decay_s), 0.0)


def click(rng, fs, n, start, decay_s):
    """A short noise burst, like a stick hit."""
    t = np.arange(n) - start
    on = t >= 0
    env = np.where(on, np.exp(-np.where(on, t, 0) / (decay_s * fs)), 0.0)
    return env * rng.standard_normal(n)


def reference_signal(rng, fs, n=4096):
    """Stereo signal for the document's reference run, peak -6 dBFS.

    The notes and the clicks land after the first 2047 samples so that they
    reach the GRU, and left and right differ so a channel mix-up shows.
    """
    left = (decaying_tone(fs, n, 220.0, 0, 0.030)
            + 0.6 * decaying_tone(fs, n, 587.3, 2300, 0.015, phase=0.4)
            + 0.8 * click(rng, fs, n, 2600, 0.0004))
    right = (decaying_tone(fs, n, 330.0, 0, 0.020, phase=1.1)
             + 0.6 * decaying_tone(fs, n, 440.0, 2150, 0.025, phase=2.0)
             + 0.8 * click(rng, fs, n, 2612, 0.0004))
    noise = 0.08 * shaped_noise(rng, (2,), n, fs, 150.0, 16000.0, slope=-0.5)
    x = np.stack([left, right]) + noise
    return x * (MINUS_6_DBFS / np.max(np.abs(x)))


def program_material(rng, fs, n):
    """Pink-ish stereo noise with a few notes on top, -18 dBFS RMS overall."""
    mid = shaped_noise(rng, (), n, fs, 30.0, 18000.0)
    side = shaped_noise(rng, (2,), n, fs, 30.0, 18000.0)
    x = mid + 0.5 * side
    x[0] += 1.5 * decaying_tone(fs, n, 196.0, n // 5, 0.2)
    x[1] += 1.5 * decaying_tone(fs, n, 293.7, n // 3, 0.2, phase=0.7)
    return x * (MINUS_18_DBFS / np.sqrt(np.mean(x ** 2)))


def training_segments(rng, fs, batch, n):
    """Noise segments with varied colour, bandwidth, stereo width and level.

    Levels span -30..-6 dBFS RMS so the fit covers both the near-linear region
    and the louder passages where the cell's tanh starts to bend.
    """
    out = np.empty((batch, 2, n))
    for b in range(batch):
        slope = rng.uniform(-1.6, 0.3)
        hi = rng.uniform(6000.0, 22000.0)
        mid = shaped_noise(rng, (), n, fs, 20.0, hi, slope)
        side = shaped_noise(rng, (2,), n, fs, 20.0, hi, slope)
        x = mid + rng.uniform(0.0, 1.2) * side
        if rng.uniform() < 0.3:
            f0 = rng.uniform(80.0, 800.0)
            start = int(rng.integers(0, n))
            x[int(rng.integers(0, 2))] += 3.0 * decaying_tone(fs, n, f0, start, 0.05)
        level = 10.0 ** (rng.uniform(-30.0, -6.0) / 20.0)
        out[b] = x * (level / np.sqrt(np.mean(x ** 2)))
    return out


def random_knobs(rng, batch):
    """[eqAmount, depthAmount] rows over the knobs' real ranges; eq is either off or 0.2..0.8."""
    eq = np.where(rng.uniform(size=batch) < 0.25, 0.0, rng.uniform(0.2, 0.8, batch))
    depth = rng.uniform(-1.0, 1.0, batch)
    return np.stack([eq, depth], axis=1)
