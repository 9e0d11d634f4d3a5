"""What the measurement tools share: the panel's knob grid, the ESR they
report, its markdown table, and the renderer run as a subprocess."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_RENDERER = os.path.join(ROOT, "build", "tools", "render", "brummel-render")
DEPTHS = [-15, -10, -5, 0, 5, 10, 15]
DEPTH_EQS = [None, 1, 2, 3, 4]  # None = switch off
PRE_EMPHASIS = 0.85


def esr(y, t, coeff=None):
    """Error-to-signal ratio over the last two axes (channels, samples)."""
    if coeff:
        y = y[..., 1:] - coeff * y[..., :-1]
        t = t[..., 1:] - coeff * t[..., :-1]
    return np.sum((y - t) ** 2, axis=(-2, -1)) / (np.sum(t ** 2, axis=(-2, -1)) + 1e-20)


def table(values):
    """values: {(depth, depth_eq): ratio} -> markdown table in percent."""
    rows = ["| Depth EQ \\ Depth | " + " | ".join(f"{d:+d}" for d in DEPTHS) + " |",
            "|---" * (len(DEPTHS) + 1) + "|"]
    for q in DEPTH_EQS:
        cells = [100 * values[(d, q)] for d in DEPTHS]
        rows.append(f"| {'off' if q is None else q} | " + " | ".join(f"{c:.2f}" for c in cells) + " |")
    return "\n".join(rows)


def write_report(text, path):
    if path:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def knob_args(depth, depth_eq):
    """Renderer settings for Depth and a Depth EQ mark (None = switch off)."""
    args = ["--set", f"Depth={depth}"]
    if depth_eq is None:
        return args + ["--set", "Depth EQ Switch=0"]
    return args + ["--set", "Depth EQ Switch=1", "--set", f"Depth EQ={depth_eq}"]


class Renderer:
    def __init__(self, path=DEFAULT_RENDERER):
        if not os.access(path, os.X_OK):
            sys.exit(f"no renderer at {path}: build first (scripts/build.sh)")
        self.path = path
        self.tmp = tempfile.mkdtemp(prefix="brummel-render-")

    def write_input(self, x, rate):
        """Writes x [channels, N] once, for several runs over the same input."""
        path = os.path.join(self.tmp, "in.wav")
        wavfile.write(path, int(rate), np.asarray(x, dtype=np.float32).T)
        return path

    def run(self, args, x=None, rate=48000, input_path=None):
        """x [channels, N], an input_path, or neither for the built-in demo
        -> (rate, y [channels, N])."""
        out = os.path.join(self.tmp, "out.wav")
        if x is not None:
            input_path = self.write_input(x, rate)
        cmd = [self.path] + args + ([input_path] if input_path else [])
        subprocess.run(cmd + [out], check=True, stdout=subprocess.DEVNULL)
        rate, y = wavfile.read(out)
        return rate, np.asarray(y, dtype=np.float64).T
