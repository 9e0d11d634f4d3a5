#!/usr/bin/python3
"""The programmes the Windows build plays and the comparison of its output with the
Linux build's.

  renders.py programme OUT.wav RATE CHANNELS SECONDS
      writes programme-like material (tones, a sweep, decaying bursts, some noise, each
      channel its own) as a 32-bit float WAV
  renders.py compare WINDOWS.wav LINUX.wav TOLERANCE
      fails unless both have the same rate, channels and length, the Linux render is not
      silent, and no sample differs by more than TOLERANCE; prints the largest difference
"""

import sys

import numpy as np
from scipy.io import wavfile


def programme(path, rate, channels, seconds):
    t = np.arange(int(rate * seconds)) / rate
    rng = np.random.default_rng(20261215)
    out = np.empty((len(t), channels))
    for c in range(channels):
        burst = np.exp(-25.0 * np.fmod(t + 0.11 * c, 0.3)) * np.sin(2 * np.pi * (1800 + 500 * c) * t)
        sweep = np.sin(2 * np.pi * (60 + 40 * c) * t + np.pi * 900 * t * t / seconds)
        out[:, c] = (0.22 * np.sin(2 * np.pi * (110 + 55 * c) * t) + 0.12 * sweep + 0.2 * burst
                     + 0.02 * rng.standard_normal(len(t)))
    wavfile.write(path, rate, np.ascontiguousarray(out.squeeze(), dtype=np.float32))


def read(path):
    rate, data = wavfile.read(path)
    if data.dtype != np.float32:
        sys.exit(f"{path}: {data.dtype} samples, expected 32-bit float")
    return rate, data.reshape(len(data), -1).astype(np.float64)


def compare(windows, linux, tolerance):
    (rate_w, w), (rate_l, l) = read(windows), read(linux)
    if rate_w != rate_l or w.shape != l.shape:
        sys.exit(f"{windows}: {rate_w} Hz {w.shape}, the Linux render {rate_l} Hz {l.shape}")
    if np.sqrt(np.mean(l * l)) < 1e-3:
        sys.exit(f"{linux}: silent")
    difference = np.max(np.abs(w - l))
    print(f"largest difference {difference:.3g} (tolerance {tolerance:g})")
    if not difference <= tolerance:
        sys.exit(1)


if __name__ == "__main__":
    if sys.argv[1:2] == ["programme"] and len(sys.argv) == 6:
        programme(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    elif sys.argv[1:2] == ["compare"] and len(sys.argv) == 5:
        compare(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    else:
        sys.exit(__doc__)
