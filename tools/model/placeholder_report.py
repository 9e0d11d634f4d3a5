"""Knob-grid health check: level, how much each setting changes the sound,
spectral tilt, and whether the cell keeps ringing after the input stops.

check() prints the tables and raises if the model is unusable, so a bad fit
never gets written out.
"""
import numpy as np
import torch

from . import signals
from .measures import db
from .network import KERNEL

EQS = [0.0, 0.2, 0.4, 0.6, 0.8]
DEPTHS = [-1.0, -0.5, 0.0, 0.5, 1.0]
LENGTH = 16384
TAIL = 4096
MAX_GAIN_DB = 6.0
MAX_RING_DB = -60.0
MIN_STEP_DB = -40.0  # smallest difference that still counts as an audible change


def rms(a):
    return np.sqrt(np.mean(np.square(a, dtype=np.float64)))


def band_ratio(a, fs):
    """Energy above 3 kHz over energy below 1 kHz, in dB."""
    p = np.abs(np.fft.rfft(a, axis=-1)) ** 2
    f = np.fft.rfftfreq(a.shape[-1], 1.0 / fs)
    return 10.0 * np.log10(p[..., f > 3000.0].sum() / p[..., f < 1000.0].sum())


def table(title, rows, fmt="{:7.2f}"):
    lines = [title, "  depth\\eq " + "".join(f"{e:7.1f}" for e in EQS)]
    for d, row in zip(DEPTHS, rows):
        lines.append(f"  {d:8.1f} " + "".join(fmt.format(v) for v in row))
    return "\n".join(lines)


@torch.no_grad()
def check(model, fs, rng, log=print):
    x = signals.program_material(rng, fs, KERNEL - 1 + LENGTH)
    knobs = torch.tensor([[e, d] for d in DEPTHS for e in EQS], dtype=torch.float32)
    xt = torch.from_numpy(x).float().expand(len(knobs), 2, -1).contiguous()
    y, h = model(xt, knobs)
    ring, _ = model.run_cell(torch.zeros(len(knobs), 2, TAIL), knobs, h)
    y, ring = y.double().numpy(), ring.double().numpy()
    if not (np.isfinite(y).all() and np.isfinite(ring).all()):
        raise RuntimeError("model output is not finite")

    dry = x[:, KERNEL - 1:]
    shape = (len(DEPTHS), len(EQS))
    gain = np.array([db(rms(o) / rms(dry)) for o in y]).reshape(shape)
    neutral = y[DEPTHS.index(0.0) * len(EQS)]
    change = np.array([db(rms(o - neutral) / rms(neutral)) for o in y]).reshape(shape)
    tilt = np.array([band_ratio(o, fs) - band_ratio(dry, fs) for o in y]).reshape(shape)
    ring_db = np.array([db(rms(r[:, -1024:]) / rms(o)) for r, o in zip(ring, y)])
    pair = min(db(rms(y[i] - y[j]) / rms(y[j]))
               for i in range(len(y)) for j in range(len(y)) if i != j)

    log(table("output/input RMS, dB (-18 dBFS program material)", gain))
    log(table("difference from eq 0 / depth 0, dB re its RMS", change))
    log(table("change of >3 kHz vs <1 kHz balance, dB", tilt))
    log(f"  smallest difference between two grid settings: {pair:.1f} dB")
    log(f"  worst ringing {TAIL} samples into silence: {ring_db.max():.1f} dB")
    log(f"  peak output {np.abs(y).max():.3f} for input peak {np.abs(dry).max():.3f}")

    if np.abs(gain).max() > MAX_GAIN_DB:
        raise RuntimeError("level change outside +-6 dB")
    if ring_db.max() > MAX_RING_DB:
        raise RuntimeError("cell keeps ringing after the input stops")
    if pair > MIN_STEP_DB:
        return {"gain": gain, "change": change, "tilt": tilt, "pair": pair}
    raise RuntimeError("some knob settings give practically the same output")
