"""The cell linearised at rest, scored in the frequency domain against the
target's small-signal response: no sample loop, and 20 Hz is seen whole."""
from typing import Tuple

import numpy as np
import torch

from . import target
from .network import CHANNELS, HIDDEN, BrummelNet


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
