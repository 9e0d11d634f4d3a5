"""The plug-in's command-line renderer, run as a subprocess: what the tools
use to measure the shipped engine rather than the PyTorch network."""
import os
import subprocess
import sys
import tempfile
from typing import List, Optional, Tuple

import numpy as np
from scipy.io import wavfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_RENDERER = os.path.join(ROOT, "build", "tools", "render", "brummel-render")


def knob_args(depth: float, depth_eq: Optional[float]) -> List[str]:
    """Renderer settings for Depth and a Depth EQ mark (None = switch off)."""
    args = ["--set", f"Depth={depth}"]
    if depth_eq is None:
        return args + ["--set", "Depth EQ Switch=0"]
    return args + ["--set", "Depth EQ Switch=1", "--set", f"Depth EQ={depth_eq}"]


class Renderer:
    def __init__(self, path: str = DEFAULT_RENDERER):
        if not os.access(path, os.X_OK):
            sys.exit(f"no renderer at {path}: build first (scripts/build.sh)")
        self.path = path
        self.tmp = tempfile.mkdtemp(prefix="brummel-render-")

    def presets(self) -> List[str]:
        """The factory presets' names, as the plug-in has them."""
        done = subprocess.run([self.path, "--list-presets"], capture_output=True, text=True)
        names = done.stdout.splitlines()
        if done.returncode != 0 or not names:
            sys.exit(f"{self.path} --list-presets gave no preset names: rebuild it (scripts/build.sh)\n"
                     + done.stderr)
        return names

    def write_input(self, x: np.ndarray, rate: float) -> str:
        """Writes x [channels, N] once, for several runs over the same input."""
        path = os.path.join(self.tmp, "in.wav")
        wavfile.write(path, int(rate), np.asarray(x, dtype=np.float32).T)
        return path

    def run(self, args: List[str], x: Optional[np.ndarray] = None, rate: float = 48000,
            input_path: Optional[str] = None) -> Tuple[int, np.ndarray]:
        """x [channels, N], an input_path, or neither for the built-in demo
        -> (rate, y [channels, N])."""
        out = os.path.join(self.tmp, "out.wav")
        if x is not None:
            input_path = self.write_input(x, rate)
        cmd = [self.path] + args + ([input_path] if input_path else [])
        subprocess.run(cmd + [out], check=True, stdout=subprocess.DEVNULL)
        rate, y = wavfile.read(out)
        return rate, np.asarray(y, dtype=np.float64).T
