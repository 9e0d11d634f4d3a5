#!/usr/bin/python3
"""The Ardour test's audio: the test signal it puts into the recorded takes, and the
comparison of Ardour's bounces with the renderer's output.

  audio.py takes STEREO.wav MONO.wav < lines
      writes the test signal over each take named on stdin as "take <track key>
      <channel> <path>", at the takes' length, and as the renderer's inputs
  audio.py compare BOUNCE.wav RENDER.wav CHANNELS SKIP TOLERANCE MAXLAG
      compares the bounce's first CHANNELS channels with the render's after SKIP
      samples (Ardour's own fade at the region's ends), once the two are aligned;
      prints the lag and the largest difference and fails above TOLERANCE, or if the
      bounce is more than MAXLAG samples off
  audio.py follows BOUNCE.wav SWEPT.wav STILL.wav SKIP RATIO MAXLAG
      a bounce with automation against the renderer's sweep: fails unless its
      difference from the sweep is at most RATIO of the sweep's difference from the
      render that stands still at the sweep's start
"""

import sys

import numpy as np
from scipy.io import wavfile

RATE = 48000


def read(path):
    rate, data = wavfile.read(path)
    if rate != RATE:
        sys.exit(f"{path}: {rate} Hz, expected {RATE}")
    if data.dtype != np.float32:
        sys.exit(f"{path}: {data.dtype} samples, expected 32-bit float")
    return data.reshape(len(data), -1).astype(np.float64)


def write(path, data):
    wavfile.write(path, RATE, np.ascontiguousarray(data, dtype=np.float32))


def test_signal(length, channels):
    """Programme-like material: tones, a sweep, decaying bursts and some noise, each
    channel its own, at a level a mix would have."""
    t = np.arange(length) / RATE
    rng = np.random.default_rng(20261213)
    out = np.empty((length, channels))
    for c in range(channels):
        burst = np.exp(-25.0 * np.fmod(t + 0.11 * c, 0.3)) * np.sin(2 * np.pi * (1800 + 500 * c) * t)
        sweep = np.sin(2 * np.pi * (60 + 40 * c) * t + 2 * np.pi * 900 * t * t / 2 / max(t[-1], 1e-9))
        out[:, c] = (0.22 * np.sin(2 * np.pi * (110 + 55 * c) * t) + 0.12 * sweep + 0.2 * burst
                     + 0.02 * rng.standard_normal(length))
    return out


def align(bounce, render, search=4096):
    """The lag of the bounce behind the render, by cross-correlation of their sums."""
    a = bounce.sum(axis=1)
    b = render.sum(axis=1)
    n = min(len(a), len(b))
    best, best_lag = -np.inf, 0
    spectrum = np.fft.rfft(a[:n], 2 * n) * np.conj(np.fft.rfft(b[:n], 2 * n))
    corr = np.fft.irfft(spectrum, 2 * n)
    for lag in range(-search, search + 1):
        v = corr[lag % (2 * n)]
        if v > best:
            best, best_lag = v, lag
    return best_lag


def overlap(bounce, render, lag, skip):
    """The two signals sample for sample, the bounce shifted back by the lag, without
    the first and last SKIP samples."""
    start = skip + max(0, lag)
    end = min(len(bounce), len(render) + lag) - skip
    if end - start < RATE // 2:
        sys.exit(f"only {end - start} samples to compare")
    return bounce[start:end], render[start - lag:end - lag]


def cmd_takes(stereo_path, mono_path):
    takes = []
    for line in sys.stdin:
        words = line.rstrip("\n").split(" ", 3)
        if len(words) == 4 and words[0] == "take":
            takes.append((words[1], int(words[2]), words[3]))
    if not takes:
        sys.exit("no takes named")
    length = len(read(takes[0][2]))
    stereo, mono = test_signal(length, 2), test_signal(length, 1)
    for key, channel, path in takes:
        if len(read(path)) != length:
            sys.exit(f"{path}: the takes differ in length")
        write(path, (mono if key.endswith("-mono") else stereo)[:, channel])
    write(stereo_path, stereo)
    write(mono_path, mono)
    print(f"{len(takes)} take files, {length} samples")


def check_lag(lag, maxlag):
    if abs(lag) > int(maxlag):
        sys.exit(f"the bounce is {lag} samples off the render")


def cmd_compare(bounce_path, render_path, channels, skip, tolerance, maxlag):
    channels, skip, tolerance = int(channels), int(skip), float(tolerance)
    bounce, render = read(bounce_path)[:, :channels], read(render_path)
    if render.shape[1] != channels:
        sys.exit(f"{render_path} has {render.shape[1]} channels, expected {channels}")
    lag = align(bounce, render)
    a, b = overlap(bounce, render, lag, skip)
    worst = np.abs(a - b).max(axis=0)
    level = np.sqrt((b ** 2).mean(axis=0))
    print(f"lag {lag} samples, largest difference per channel {', '.join(f'{w:.2e}' for w in worst)}, "
          f"render rms {', '.join(f'{l:.3f}' for l in level)}")
    if (level < 0.01).any():
        sys.exit("the render is silent")
    check_lag(lag, maxlag)
    if (worst > tolerance).any():
        sys.exit(f"the bounce differs from the render by more than {tolerance}")


def cmd_follows(bounce_path, swept_path, still_path, skip, ratio, maxlag):
    skip, ratio = int(skip), float(ratio)
    swept, still = read(swept_path), read(still_path)
    bounce = read(bounce_path)[:, :swept.shape[1]]
    lag = align(bounce, swept)
    a, b = overlap(bounce, swept, lag, skip)
    _, c = overlap(bounce, still, lag, skip)
    off = np.sqrt(((a - b) ** 2).mean())
    effect = np.sqrt(((b - c) ** 2).mean())
    print(f"lag {lag} samples, rms difference from the sweep {off:.2e}, the sweep's own effect {effect:.2e}")
    if effect < 0.01:
        sys.exit("the sweep changes nothing")
    check_lag(lag, maxlag)
    if off > ratio * effect:
        sys.exit(f"the bounce does not follow the automation (more than {ratio} of its effect off)")


if __name__ == "__main__":
    commands = {"takes": cmd_takes, "compare": cmd_compare, "follows": cmd_follows}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    commands[sys.argv[1]](*sys.argv[2:])
