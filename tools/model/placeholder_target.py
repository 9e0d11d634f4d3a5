"""The sound the placeholder model is fitted towards, until real training
data exists: depth pushes the source back (darker, a little quieter) or
forward (brighter), eq adds warmth, and a touch of tanh keeps the cell from
being fitted as a purely linear filter.
"""
import numpy as np
from scipy.signal import lfilter

from .target import one_pole_ba

DEPTH_SHELF_HZ = 3000.0
DEPTH_SHELF_DB = -5.0   # per unit of depth; positive depth = further away
DEPTH_LEVEL_DB = -1.0
EQ_SHELF_HZ = 1000.0
EQ_SHELF_DB = 5.0       # at eqAmount = 1
DRIVE = 1.5


def one_pole(x, fs, fc, highpass):
    """Bilinear first-order low- or highpass along the last axis, zero initial state."""
    return lfilter(*one_pole_ba(fc, fs, highpass), x, axis=-1)


def target(s, knobs, fs):
    """s [B, 2, T] (already through conv_in), knobs [B, 2] -> wanted output [B, 2, T]."""
    eq = knobs[:, 0][:, None, None]
    depth = knobs[:, 1][:, None, None]
    low_gain = 10.0 ** (EQ_SHELF_DB * eq / 20.0) - 1.0
    high_gain = 10.0 ** (DEPTH_SHELF_DB * depth / 20.0) - 1.0
    u = s + low_gain * one_pole(s, fs, EQ_SHELF_HZ, highpass=False)
    u = u + high_gain * one_pole(u, fs, DEPTH_SHELF_HZ, highpass=True)
    u = u * 10.0 ** (DEPTH_LEVEL_DB * depth / 20.0)
    return np.tanh(DRIVE * u) / DRIVE
