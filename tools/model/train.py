"""Trains the Brummel network towards target.py on the training material.

    /usr/bin/python3 -m tools.model.train --rate 96000 [--steps N] [--fresh]

Resumes from tools/model/checkpoints/brummel-<rate>.pt when it exists, so
the same command continues an interrupted run; --fresh starts over. Runs on
the CPU with a fixed seed; a resumed run restores the random streams too, so
stopping and resuming only costs the steps since the last checkpoint.
"""
import argparse
import os
import time
from typing import Tuple

import numpy as np
import torch
from scipy.signal import resample_poly

HERE = os.path.dirname(os.path.abspath(__file__))

from . import material
from . import target
from .network import CHANNELS, HIDDEN, KERNEL, BrummelNet
from .initial_weights import initialise
from . import measures
from .measures import PRE_EMPHASIS

CHECKPOINTS = os.path.join(HERE, "checkpoints")
EQ_MARKS = [0.2, 0.4, 0.6, 0.8]


def checkpoint_path(rate: int, tag: str = "") -> str:
    return os.path.join(CHECKPOINTS, f"brummel-{rate}{'-' + tag if tag else ''}.pt")


def new_model(rate: int, seed: int) -> BrummelNet:
    torch.manual_seed(seed)
    model = BrummelNet()
    initialise(model, float(rate), np.random.default_rng(seed))
    with torch.no_grad():
        # The target has no knob-independent filtering for the kernel to do,
        # so it stays a unit impulse. Its faint tail is kept (every tap
        # nonzero keeps the engine's reference test meaningful) but made
        # 40 dB quieter, or it alone would cost about half a percent of ESR.
        w = model.conv_in.weight
        w[..., :-1] *= 0.01
    model.conv_in.weight.requires_grad_(False)
    return model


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


def edge_knobs(rng: np.random.Generator, count: int, eqs=None) -> np.ndarray:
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


def loud_tones(rng: np.random.Generator, count: int, n: int, scored: int, rate: int) -> Tuple[np.ndarray, np.ndarray]:
    """-> (x [count, 2, n], cycles in the scored part [count]). Sines from
    -12 to +1 dBFS peak, each a whole number of cycles in the
    scored part, so the error's spectrum there has the fundamental in one bin
    and the harmonics in theirs. Programme is rarely held at full scale, so
    without them the drive's harmonics are what the model learns last."""
    cycle = rate / scored  # 94 Hz at 96 kHz with 1024 scored
    k = rng.integers(max(1, round(180.0 / cycle)), round(4500.0 / cycle), count)
    return periodic_sines(rng, k, -12.0, 1.0, n, scored), k


def quiet_sines(rng: np.random.Generator, count: int, n: int, scored: int, rate: int) -> Tuple[np.ndarray, np.ndarray]:
    """-> (x [count, 2, n], cycles [count]). Sines at -30 to -12 dBFS peak from
    the lowest whole-cycle frequency to 20 kHz, spread evenly in octaves: the
    probes a response test uses, at the level it uses them."""
    top = int(20000.0 * scored / rate)
    k = np.round(np.exp(rng.uniform(0.0, np.log(top), count))).astype(int)
    return periodic_sines(rng, k, -30.0, -12.0, n, scored), k


def fundamental_db_error(y: torch.Tensor, t: torch.Tensor, k: np.ndarray) -> torch.Tensor:
    """Mean squared level error in dB at each sine's own bin: one number per
    window, free of the noise a band estimate carries."""
    rows = torch.arange(len(k))
    fy = torch.fft.rfft(y, dim=-1)[rows, :, torch.from_numpy(k)].abs() ** 2
    ft = torch.fft.rfft(t, dim=-1)[rows, :, torch.from_numpy(k)].abs() ** 2
    return ((10 * torch.log10((fy + 1e-20) / (ft + 1e-20))) ** 2).mean()


def harmonic_error(y: torch.Tensor, t: torch.Tensor, k: np.ndarray) -> torch.Tensor:
    """Energy of the error away from each tone's fundamental (and DC), against
    the target's: the harmonics the model gets wrong, whatever the fundamental."""
    e = torch.fft.rfft(y - t, dim=-1).abs() ** 2
    keep = torch.ones(e.shape[0], 1, e.shape[-1])
    keep[torch.arange(len(k)), 0, torch.from_numpy(k)] = 0
    keep[:, :, 0] = 0
    return ((e * keep).sum(dim=(1, 2)) / (torch.fft.rfft(t, dim=-1).abs() ** 2).sum(dim=(1, 2))).mean()


def band_edges(rate: int, length: int, top_hz: float = 20000.0, bands: int = 20) -> np.ndarray:
    """Log-spaced groups of FFT bins from the first bin above DC to top_hz."""
    top = int(top_hz * length / rate)
    return np.unique(np.round(np.geomspace(1, top + 1, bands + 1)).astype(int))


def band_db_error(y: torch.Tensor, t: torch.Tensor, edges: np.ndarray) -> torch.Tensor:
    """Mean squared level difference in dB between model and target, band by
    band over the scored part. ESR weighs a 0.2 dB tilt at 0.05 % next to
    everything else in a batch; in dB it is what a listener and the response
    test see. Bands more than 30 dB under the window's average band count
    less: a 10 ms slice of programme can have next to nothing at 10 kHz, and
    the level of next to nothing is not worth matching."""
    w = torch.hann_window(y.shape[-1], periodic=False, dtype=y.dtype)
    ey = torch.fft.rfft(y * w, dim=-1).abs() ** 2
    et = torch.fft.rfft(t * w, dim=-1).abs() ** 2
    by = torch.stack([ey[..., a:b].sum(-1) for a, b in zip(edges[:-1], edges[1:])], dim=-1)
    bt = torch.stack([et[..., a:b].sum(-1) for a, b in zip(edges[:-1], edges[1:])], dim=-1)
    floor = 1e-3 * bt.mean(dim=-1, keepdim=True) + 1e-12 * y.shape[-1]
    return ((10 * torch.log10((by + floor) / (bt + floor))) ** 2).mean()


def reference_bin_weights(rate: int, length: int) -> torch.Tensor:
    """The reference programme's K-weighted power per FFT bin of a white input:
    what a loudness meter hears of white noise reshaped into speech or music."""
    f = np.fft.rfftfreq(length, 1.0 / rate)
    f = np.maximum(f, 1.0)
    w = np.where((f >= 20.0) & (f <= 20000.0),
                 target.reference_weights(f) / f,  # pink: power per bin falls as 1/f
                 0.0)
    return torch.from_numpy(w / w.sum()).float()


def reference_level_error(y: torch.Tensor, t: torch.Tensor, weights: torch.Tensor) -> torch.Tensor:
    """Mean squared difference in dB between model and target in the loudness of
    the reference programme, per window: the measure each Depth step is held to."""
    w = torch.hann_window(y.shape[-1], periodic=False, dtype=y.dtype)
    ey = (torch.fft.rfft(y * w, dim=-1).abs() ** 2 * weights).sum(dim=(-1, -2))
    et = (torch.fft.rfft(t * w, dim=-1).abs() ** 2 * weights).sum(dim=(-1, -2))
    return ((10 * torch.log10((ey + 1e-20) / (et + 1e-20))) ** 2).mean()


def step_level_error(y: torch.Tensor, t: torch.Tensor, weights: torch.Tensor) -> torch.Tensor:
    """y, t: [2 k, 2, n], the same noise through k settings and then through their
    neighbours one Depth step inward. Mean squared difference in dB between the
    model's and the target's change in reference loudness over that step: the
    promise is about steps, and levels right to 0.1 dB can still step 0.2 dB
    too far."""
    w = torch.hann_window(y.shape[-1], periodic=False, dtype=y.dtype)
    ey = 10 * torch.log10((torch.fft.rfft(y * w, dim=-1).abs() ** 2 * weights).sum(dim=(-1, -2)) + 1e-20)
    et = 10 * torch.log10((torch.fft.rfft(t * w, dim=-1).abs() ** 2 * weights).sum(dim=(-1, -2)) + 1e-20)
    k = y.shape[0] // 2
    return (((ey[:k] - ey[k:]) - (et[:k] - et[k:])) ** 2).mean()


def harmonic_db_error(y: torch.Tensor, t: torch.Tensor, k: np.ndarray, floor_db: float = -56.0) -> torch.Tensor:
    """Harmonics of tones in dB against the target's, each side floored at
    floor_db under the fundamental: at normal levels the target's are 70 dB
    down, and in an energy ratio the model's 50 dB are next to nothing. Loud,
    a drive at 0.8 % where the target has 2.4 % is an error of 1e-4 of the
    tone's energy, and 9.4 dB here."""
    rows = torch.arange(len(k))
    fy = torch.fft.rfft(y, dim=-1).abs() ** 2
    ft = torch.fft.rfft(t, dim=-1).abs() ** 2
    fundamental = ft[rows, :, torch.from_numpy(k)].sum(-1)
    keep = torch.zeros(fy.shape[0], 1, fy.shape[-1])
    for h in range(2, 8):
        inside = k * h < fy.shape[-1]
        keep[torch.arange(len(k))[torch.from_numpy(inside)], 0, torch.from_numpy(k[inside] * h)] = 1
    floor = fundamental * 10 ** (floor_db / 10)
    hy = (fy * keep).sum(dim=(1, 2)) + floor
    ht = (ft * keep).sum(dim=(1, 2)) + floor
    return ((10 * torch.log10(hy / ht)) ** 2).mean()


def linear_response(model: BrummelNet, knobs: torch.Tensor, f: np.ndarray, fs: float) -> torch.Tensor:
    """Left output of the cell linearised at rest, for the same input in both
    channels, at f (Hz): [B, F] complex (see linear_responses)."""
    return linear_responses(model, knobs, f, fs)[..., 0].sum(dim=1)


def linear_responses(model: BrummelNet, knobs: torch.Tensor, f: np.ndarray, fs: float) -> torch.Tensor:
    """Both outputs for an input in each channel alone, linearised at rest, at
    f (Hz): [B, 2 (in), F, 2 (out)] complex. With no biases every gate sits at
    0.5 there, so h[t] = h[t-1] A + x[t] B with A = I/2 + W_hn/4 and B = W_in/2.
    Cheap and exact for small signals, at any frequency however low: a window
    of samples sees 30 Hz barely, and this sees it whole. The sum over inputs
    is the mid response, the difference the side one, which a mono input
    never sees."""
    w_ih, w_hh = model.cell_weights(knobs)
    n = slice(2 * HIDDEN, 3 * HIDDEN)
    a = 0.5 * torch.eye(HIDDEN) + 0.25 * w_hh[:, :, n]
    zinv = torch.from_numpy(np.exp(-2j * np.pi * f / fs)).to(torch.complex64)
    m = torch.eye(HIDDEN, dtype=torch.complex64) - zinv[None, :, None, None] * a.to(torch.complex64)[:, None]
    m = m.transpose(-1, -2)[:, None].expand(-1, CHANNELS, -1, -1, -1)
    u = (0.5 * w_ih[:, :, n]).to(torch.complex64)[:, :, None, :].expand(-1, -1, len(f), -1)
    h = torch.linalg.solve(m, u.unsqueeze(-1)).squeeze(-1)
    return h @ model.linear_out.weight.to(torch.complex64).T


def target_responses(knobs: np.ndarray, f: np.ndarray, fs: float) -> np.ndarray:
    """The target's small-signal response, trim included, at f (Hz) for each
    [eqAmount, depthAmount] row: [B, F] complex."""
    return np.stack([target.filter_response(f, fs, e, d) * 10 ** (target.trim_db(fs, e, d) / 20) for e, d in knobs])


def own_and_leak(got: torch.Tensor) -> Tuple[torch.Tensor, torch.Tensor]:
    """From linear_responses' [B, in, F, out]: each channel's response to its own
    input and its leak into the other, [B, 2, F] each."""
    own = torch.stack([got[:, 0, :, 0], got[:, 1, :, 1]], dim=1)
    leak = torch.stack([got[:, 0, :, 1], got[:, 1, :, 0]], dim=1)
    return own, leak


def linear_response_error(model: BrummelNet, knobs: np.ndarray, fs: float, top: float = 20000.0,
                          bottom: float = 20.0, stereo: bool = False) -> torch.Tensor:
    """Squared relative error of the linearised response against the target's
    small-signal response, phase included, from bottom to 20 kHz, four points
    an octave. stereo: each input channel alone (linear_responses), else the
    centre. top above 20 kHz adds points up to it (a sixth of an octave apart), where
    the error is taken against no less than -20 dB: there the target's air
    absorption falls far below anything audible, and only the excess, which
    leaks into the band as phase, matters."""
    f = np.geomspace(bottom, 20000.0, int(round(4 * np.log2(20000.0 / bottom))))
    if top > 20000.0:
        f = np.concatenate([f, np.geomspace(20000.0, top, int(np.ceil(6 * np.log2(top / 20000.0))) + 1)[1:]])
    want = target_responses(knobs, f, fs)
    scale = np.where(f > 20000.0, np.maximum(np.abs(want), 0.1), np.abs(want))
    want = torch.from_numpy(want).to(torch.complex64)
    scale = torch.from_numpy(scale ** 2).float()
    if stereo:
        # Each channel alone: its own output is the target's, the other one silent.
        own, leak = own_and_leak(linear_responses(model, torch.from_numpy(knobs).float(), f, fs))
        return (((own - want[:, None]).abs() ** 2 + leak.abs() ** 2) / scale[:, None]).mean()
    got = linear_response(model, torch.from_numpy(knobs).float(), f, fs)
    return ((got - want).abs() ** 2 / scale).mean()


def linear_db_error(model: BrummelNet, knobs: np.ndarray, fs: float) -> torch.Tensor:
    """Mean squared level error in dB of the linearised centre response, 20 Hz
    to 20 kHz, four points an octave: Depth 0 is held to a few hundredths of a
    dB at every frequency, and as a relative error 0.2 dB at the top of the
    band is next to nothing."""
    f = np.geomspace(20.0, 20000.0, 40)
    want = np.abs(target_responses(knobs, f, fs))
    got = linear_response(model, torch.from_numpy(knobs).float(), f, fs).abs()
    return ((20 * torch.log10(got / torch.from_numpy(want).float())) ** 2).mean()


def programme_weight(f: np.ndarray) -> np.ndarray:
    """Energy per point of a log-spaced grid for programme's long-term spectrum:
    even per octave up to 500 Hz, falling 5.7 dB an octave above. Music can
    have its energy anywhere down to 20 Hz, so no one recording's spectrum
    stands for it."""
    return np.minimum(1.0, (f / 500.0) ** (-5.7 / (10 * np.log10(2.0))))


def linear_programme_error(model: BrummelNet, knobs: np.ndarray, fs: float) -> torch.Tensor:
    """The ESR the linearised cell (each input channel alone, leak included)
    would have on programme (programme_weight), per setting, averaged: the relative
    error of linear_response_error treats 20 Hz like 10 kHz, and programme has
    most of its energy below 500 Hz, where a 1 dB shelf error costs a whole
    per cent of ESR."""
    f = np.geomspace(20.0, 20000.0, 40)
    weight = torch.from_numpy(programme_weight(f)).float()
    want = torch.from_numpy(target_responses(knobs, f, fs)).to(torch.complex64)
    own, leak = own_and_leak(linear_responses(model, torch.from_numpy(knobs).float(), f, fs))
    error = (((own - want[:, None]).abs() ** 2 + leak.abs() ** 2) * weight).sum(dim=(1, 2))
    return (error / (2 * (want.abs() ** 2 * weight).sum(dim=-1))).mean()


def quiet_floor(t):
    """-60 dBFS RMS over a window: keeps a window that fades out inside the
    scored part from weighing a thousand times more than the rest."""
    return 1e-6 * t.shape[-2] * t.shape[-1]


def loss_esr(y, t, coeff=None):
    """ESR per window, then the batch mean: quiet windows count as much as loud ones."""
    return measures.esr(y, t, coeff, quiet_floor(t)).mean()


def loss_pre_emphasised(y, t, lag: int = 1):
    """ESR after 1 - 0.85 z^-lag. At 192 kHz, lag 2 is the 96 kHz host's
    pre-emphasis (the one the ESR figures use there); lag 1 weighs the top
    octave half as much."""
    if lag == 1:
        return loss_esr(y, t, PRE_EMPHASIS)
    emphasise = lambda v: v[..., lag:] - PRE_EMPHASIS * v[..., :-lag]
    return measures.esr(emphasise(y), emphasise(t), None, quiet_floor(t)).mean()


def dc_term(y, t):
    return (((y - t).mean(dim=2) ** 2).sum(dim=1) / ((t ** 2).mean(dim=(1, 2)) + 1e-10)).mean()


def learning_rate(step: int, base: float, halve_every: int = 2000) -> float:
    # A function of the step alone, so a resumed run continues the schedule.
    return max(base * 0.5 ** (step / halve_every), base / 20)


def save(path, model, opt, step, rng, history, args):
    state = {"model": model.state_dict(), "optimizer": opt.state_dict(), "step": step,
             "numpy_rng": rng.bit_generator.state, "torch_rng": torch.get_rng_state(),
             "history": history, "args": vars(args)}
    tmp = path + ".tmp"
    torch.save(state, tmp)
    os.replace(tmp, path)  # a kill during the write leaves the old checkpoint


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rate", type=int, choices=material.RATES, default=96000)
    ap.add_argument("--steps", type=int, default=100000, help="stop after this many steps in total")
    ap.add_argument("--batch", type=int, default=32)
    ap.add_argument("--length", type=int, default=1024, help="samples per window the loss sees")
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--halve-every", type=int, default=2000, help="steps over which the learning rate halves")
    ap.add_argument("--seed", type=int, default=505)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--every", type=int, default=25, help="checkpoint every N steps")
    ap.add_argument("--pre-lag", type=int, default=1,
                    help="pre-emphasis 1 - 0.85 z^-lag; 2 at 192 kHz matches a 96 kHz host's")
    ap.add_argument("--plain-weight", type=float, default=0.0,
                    help="weight of ESR without pre-emphasis added to the loss")
    ap.add_argument("--even-weight", type=float, default=0.0,
                    help="weight of the even-part term: the target is odd, f(-x) = -f(x), so the"
                         " model's even harmonics are error that ESR alone barely sees")
    ap.add_argument("--even-from", type=int, default=0, help="step from which the even-part term applies")
    ap.add_argument("--even-windows", type=int, default=8, help="windows per batch also run negated")
    ap.add_argument("--flat-windows", type=int, default=0,
                    help="white-noise windows at Depth 0 added to each batch (flat_noise)")
    ap.add_argument("--flat-from", type=int, default=0, help="step from which they are added")
    ap.add_argument("--flat-weight", type=float, default=0.0,
                    help="weight of their band-by-band level error in dB (band_db_error)")
    ap.add_argument("--level-weight", type=float, default=0.0,
                    help="weight of their loudness error on the reference programme, dB (reference_level_error)")
    ap.add_argument("--flat-full-band", action="store_true",
                    help="that noise reaches half the model's rate: above the material's 24 kHz the "
                         "response is otherwise free, and what it does there sets the phase below")
    ap.add_argument("--flat-mono", action="store_true",
                    help="every other noise window carries the same noise in both channels")
    ap.add_argument("--flat-near", type=float, default=0.0,
                    help="half of those windows go to |Depth| up to this instead of 0")
    ap.add_argument("--edge-windows", type=int, default=0,
                    help="windows per batch added at |Depth| 10 and 15 on the grid's marks")
    ap.add_argument("--edge-eqs", type=lambda v: [float(e) for e in v.split(",")],
                    help="Depth EQ amounts the edge windows are drawn from (default: off and every mark)")
    ap.add_argument("--edge-db-weight", type=float, default=0.0,
                    help="weight of their band-by-band level error in dB up to 12 kHz")
    ap.add_argument("--tone-windows", type=int, default=0,
                    help="loud sines per batch whose harmonics are scored on their own")
    ap.add_argument("--harmonic-weight", type=float, default=0.0,
                    help="weight of the error in those sines' harmonics")
    ap.add_argument("--drive-weight", type=float, default=0.0,
                    help="weight of the tone windows' harmonics in dB against the target's (harmonic_db_error)")
    ap.add_argument("--zero-tones", type=int, default=0,
                    help="of the tone windows, this many at Depth 0, where the drive is all the colour")
    ap.add_argument("--step-windows", type=int, default=0,
                    help="noise windows per batch at the edge settings, each run again one Depth step inward")
    ap.add_argument("--step-weight", type=float, default=0.0,
                    help="weight of the error in reference loudness over that step, dB (step_level_error)")
    ap.add_argument("--step-inner", type=int, default=0,
                    help="of the step windows, this many within five Depth steps of 0 instead of at the edges")
    ap.add_argument("--quiet-tone-windows", type=int, default=0,
                    help="sines at -24 to -12 dBFS per batch whose harmonics are scored in dB")
    ap.add_argument("--quiet-tone-weight", type=float, default=0.0,
                    help="weight of that harmonic error (harmonic_db_error)")
    ap.add_argument("--linear-windows", type=int, default=0,
                    help="edge settings per batch whose linearised response is scored (linear_response_error)")
    ap.add_argument("--linear-weight", type=float, default=0.0, help="weight of that error")
    ap.add_argument("--linear-whole", type=int, default=0,
                    help="settings from the whole range (Depth 0 and near it weighted up) scored the same way")
    ap.add_argument("--linear-top", type=float, default=20000.0,
                    help="highest frequency the linearised response is scored at (Hz)")
    ap.add_argument("--linear-bottom", type=float, default=20.0,
                    help="lowest frequency the linearised response is scored at (Hz)")
    ap.add_argument("--linear-programme", type=float, default=0.0,
                    help="weight of the same settings' error as ESR on programme (linear_programme_error)")
    ap.add_argument("--linear-zero", type=int, default=0,
                    help="settings per batch at Depth 0 whose linearised level is scored in dB (linear_db_error)")
    ap.add_argument("--linear-zero-weight", type=float, default=0.0, help="weight of that error")
    ap.add_argument("--linear-stereo", action="store_true",
                    help="score each input channel alone (side response and leak too), not their sum")
    ap.add_argument("--sine-windows", type=int, default=0,
                    help="quiet sines per batch at Depth 0, their level scored in dB (fundamental_db_error)")
    ap.add_argument("--sine-edges", type=int, default=0,
                    help="of the sine windows, this many at the edge settings instead of Depth 0")
    ap.add_argument("--sine-weight", type=float, default=0.0, help="weight of that level error")
    ap.add_argument("--tag", default="", help="names a side run: brummel-<rate>-<tag>.pt")
    ap.add_argument("--fresh", action="store_true")
    ap.add_argument("--init-from", metavar="CHECKPOINT",
                    help="start a new run from this checkpoint's network weights (not its optimiser)")
    args = ap.parse_args()

    torch.set_num_threads(min(args.threads, 2))
    # A trained cell's decaying states reach denormal range, which costs half
    # the speed of a step; values that small do not change the loss.
    torch.set_flush_denormal(True)
    fs = float(args.rate)
    # The cell starts from zero state in every window; the lowest corner the
    # target uses (125 Hz) has decayed to 1.5 % after this many samples.
    warmup = 512 * args.rate // 96000
    n = KERNEL - 1 + warmup + args.length
    audio, _ = material.load("train", args.rate)
    edges = band_edges(args.rate, args.length)
    level_weights = reference_bin_weights(args.rate, args.length)
    edge_bands = band_edges(args.rate, args.length, top_hz=12000.0, bands=16)

    os.makedirs(CHECKPOINTS, exist_ok=True)
    path = checkpoint_path(args.rate, args.tag)
    model = new_model(args.rate, args.seed)
    params = [p for p in model.parameters() if p.requires_grad]
    opt = torch.optim.Adam(params, lr=args.lr)
    rng = np.random.default_rng(args.seed)
    step, history = 0, []
    resume = os.path.exists(path) and not args.fresh
    if args.init_from and not resume:
        model.load_state_dict(torch.load(args.init_from)["model"])
        print(f"initialised from {args.init_from}", flush=True)
    if resume:
        state = torch.load(path)
        model.load_state_dict(state["model"])
        opt.load_state_dict(state["optimizer"])
        step, history = state["step"], state["history"]
        rng.bit_generator.state = state["numpy_rng"]
        torch.set_rng_state(state["torch_rng"])
        print(f"resumed {path} at step {step}", flush=True)

    log = open(path[:-3] + ".log", "a")
    acc, t0 = [], time.time()
    while step < args.steps:
        for g in opt.param_groups:
            g["lr"] = learning_rate(step, args.lr, args.halve_every)
        x = sample_audio(rng, audio, args.batch, n, args.length)
        knobs = sample_knobs(rng, args.batch)
        if args.flat_windows and step >= args.flat_from:
            flat_at = len(x)
            x = np.concatenate([x, flat_noise(rng, args.flat_windows, n, args.rate, args.flat_full_band)])
            if args.flat_mono:
                # Centre-panned sources: what the cell leaks between channels adds in
                # phase there, and independent noise hides it.
                x[flat_at + 1::2, 1] = x[flat_at + 1::2, 0]
            eqs = sample_knobs(rng, args.flat_windows)[:, 0]
            depths = np.zeros_like(eqs)
            if args.flat_near:
                # Other Depth settings: each step must move the level the same
                # way, and 0.05 dB is already a step taken backwards.
                half = args.flat_windows // 2
                depths[half:] = rng.uniform(-args.flat_near, args.flat_near, args.flat_windows - half)
            knobs = np.concatenate([knobs, np.stack([eqs, depths], axis=1)])
        if args.edge_windows:
            edge_at = len(x)
            x = np.concatenate([x, sample_audio(rng, audio, args.edge_windows, n, args.length)])
            knobs = np.concatenate([knobs, edge_knobs(rng, args.edge_windows, args.edge_eqs)])
        flat = args.flat_weight > 0 and args.flat_windows > 0 and step >= args.flat_from
        sines = 0
        if args.sine_windows:
            sines_at = len(x)
            wave, sine_cycles = quiet_sines(rng, args.sine_windows, n, args.length, args.rate)
            x = np.concatenate([x, wave])
            eqs = sample_knobs(rng, args.sine_windows)[:, 0]
            sine_knobs = np.stack([eqs, np.zeros_like(eqs)], axis=1)
            if args.sine_edges:
                # Responses at the ends of the range too, read without a band
                # estimate's scatter.
                sine_knobs[-args.sine_edges:] = edge_knobs(rng, args.sine_edges, args.edge_eqs)
            knobs = np.concatenate([knobs, sine_knobs])
            sines = args.sine_windows
        steps = 0
        if args.step_windows:
            # The same noise at an edge setting and one Depth step (1/15) inward.
            steps_at = len(x)
            noise = flat_noise(rng, args.step_windows, n, args.rate)
            outer = edge_knobs(rng, args.step_windows, args.edge_eqs)
            if args.step_inner:
                # Steps next to Depth 0 too: the edges alone leave them unscored, and
                # there the model's level can drift a step backwards unseen.
                depths = rng.integers(1, 6, args.step_inner) * rng.choice([-1, 1], args.step_inner)
                outer[:args.step_inner, 1] = depths / 15.0
            inner = outer.copy()
            inner[:, 1] -= np.sign(outer[:, 1]) / 15.0
            x = np.concatenate([x, noise, noise])
            knobs = np.concatenate([knobs, outer, inner])
            steps = 2 * args.step_windows
        quiet = 0
        if args.quiet_tone_windows:
            quiet_at = len(x)
            cycle = args.rate / args.length
            quiet_cycles = rng.integers(max(1, round(180.0 / cycle)), round(4500.0 / cycle), args.quiet_tone_windows)
            x = np.concatenate([x, periodic_sines(rng, quiet_cycles, -24.0, -12.0, n, args.length)])
            knobs = np.concatenate([knobs, sample_knobs(rng, args.quiet_tone_windows)])
            quiet = args.quiet_tone_windows
        tones = 0
        if args.tone_windows:
            wave, cycles = loud_tones(rng, args.tone_windows, n, args.length, args.rate)
            x = np.concatenate([x, wave])
            tone_knobs = sample_knobs(rng, args.tone_windows)
            tone_knobs[:args.zero_tones, 1] = 0.0
            knobs = np.concatenate([knobs, tone_knobs])
            tones = args.tone_windows
        windows = len(x)
        want = torch.from_numpy(target.batch(x, knobs, fs)[:, :, KERNEL - 1 + warmup:]).float()
        even = args.even_weight > 0 and step >= args.even_from
        k = args.even_windows if even else 0
        xs, ks = np.concatenate([x, -x[:k]]), np.concatenate([knobs, knobs[:k]])
        y, _ = model(torch.from_numpy(xs).float(), torch.from_numpy(ks).float())
        y, negated = y[:windows, :, warmup:], y[windows:, :, warmup:]
        pre = loss_pre_emphasised(y, want, args.pre_lag)
        plain = loss_esr(y, want)
        loss = pre + dc_term(y, want) + args.plain_weight * plain
        if even:
            # The even part of the response, (f(x) + f(-x)) / 2, against the target's
            # energy: zero for the target, so all of it is error.
            loss = loss + args.even_weight * measures.energy_ratio(
                (y[:k] + negated) / 2, want[:k], quiet_floor(want)).mean()
        flat_db = torch.zeros(())
        if flat:
            sl = slice(flat_at, flat_at + args.flat_windows)
            flat_db = band_db_error(y[sl], want[sl], edges)
            loss = loss + args.flat_weight * flat_db
            if args.level_weight:
                loss = loss + args.level_weight * reference_level_error(y[sl], want[sl], level_weights)
        edge_db = torch.zeros(())
        if args.edge_windows and args.edge_db_weight:
            # The corners' remaining error is in the lowest octaves, where programme
            # has its energy but ESR weighs a 1.5 dB shelf error like any other.
            sl = slice(edge_at, edge_at + args.edge_windows)
            edge_db = band_db_error(y[sl], want[sl], edge_bands)
            loss = loss + args.edge_db_weight * edge_db
        if sines:
            sl = slice(sines_at, sines_at + sines)
            loss = loss + args.sine_weight * fundamental_db_error(y[sl], want[sl], sine_cycles)
        if steps:
            sl = slice(steps_at, steps_at + steps)
            loss = loss + args.step_weight * step_level_error(y[sl], want[sl], level_weights)
        if quiet:
            sl = slice(quiet_at, quiet_at + quiet)
            loss = loss + args.quiet_tone_weight * harmonic_db_error(y[sl], want[sl], quiet_cycles)
        if args.linear_windows or args.linear_whole:
            linear_knobs = [edge_knobs(rng, args.linear_windows, args.edge_eqs)] if args.linear_windows else []
            if args.linear_whole:
                linear_knobs.append(sample_knobs(rng, args.linear_whole))
            linear_knobs = np.concatenate(linear_knobs)
            loss = loss + args.linear_weight * linear_response_error(
                model, linear_knobs, fs, args.linear_top, args.linear_bottom, args.linear_stereo)
            if args.linear_programme:
                loss = loss + args.linear_programme * linear_programme_error(model, linear_knobs, fs)
        if args.linear_zero:
            zero_knobs = sample_knobs(rng, args.linear_zero)
            zero_knobs[:, 1] = 0.0
            loss = loss + args.linear_zero_weight * linear_db_error(model, zero_knobs, fs)
        drive_db = torch.zeros(())
        if tones:
            sl = slice(windows - tones, windows)
            loss = loss + args.harmonic_weight * harmonic_error(y[sl], want[sl], cycles)
            if args.drive_weight:
                drive_db = harmonic_db_error(y[sl], want[sl], cycles)
                loss = loss + args.drive_weight * drive_db
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(params, 1.0)
        opt.step()
        step += 1
        acc.append((loss.item(), pre.item(), plain.item(), flat_db.item(), edge_db.item(), drive_db.item()))
        if step % args.every == 0 or step == args.steps:
            m = np.mean(acc, axis=0)
            history.append([step] + [float(v) for v in m])
            line = (f"step {step:6d}  loss {m[0]:.5f}  ESR pre {100 * m[1]:.3f} %  plain {100 * m[2]:.3f} %"
                    + (f"  flat {np.sqrt(m[3]):.3f} dB" if flat else "")
                    + (f"  edges {np.sqrt(m[4]):.3f} dB" if args.edge_db_weight else "")
                    + (f"  drive {np.sqrt(m[5]):.2f} dB" if args.drive_weight and tones else "") +
                    f"  lr {learning_rate(step, args.lr, args.halve_every):.2e}  {(time.time() - t0) / len(acc):.2f} s/step")
            print(line, flush=True)
            log.write(line + "\n")
            log.flush()
            save(path, model, opt, step, rng, history, args)
            acc, t0 = [], time.time()


if __name__ == "__main__":
    main()
