"""The training's error measures on windows of model output y against the
target's t, both [windows, channels, samples] tensors of the scored part."""
import numpy as np
import torch

from . import measures
from . import target
from .measures import PRE_EMPHASIS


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
