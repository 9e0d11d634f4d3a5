"""Starting weights that already pass sound through cleanly, so a short fit
only has to learn the knob-dependent colouring.

Small-signal picture of one cell unit with r = z = 0.5 (the gates sit there
because the cell has no biases and starts with zero gate weights):
    h[t] = 0.5 * g * x[t] + (0.5 + 0.25 * d) * h[t-1]
where g is its candidate input weight and d its own candidate recurrent
weight. So d picks the unit's pole and d = -2 makes it memoryless.
"""
import numpy as np
import torch

from .network import HIDDEN, KERNEL, BrummelNet

TAIL_LEVEL = 0.005
TAIL_END_DB = -40.0
# Per channel: two memoryless units carry the dry signal, the rest are
# one-pole smoothers at these corners, the raw material for shelves.
UNIT_CORNERS_HZ = [None, None, 8000.0, 3000.0, 1000.0, 400.0]


def conv_kernel(rng: np.random.Generator) -> np.ndarray:
    """Unit impulse on the current sample plus a faint decaying noise tail.

    The tail is small enough to leave the sound alone, but it makes every tap
    nonzero, so the reference output checks the engine's whole convolution
    and not only its last tap.
    """
    lag = np.arange(KERNEL)[::-1]  # element k multiplies the sample 2047-k back
    tau = (KERNEL - 1) / np.log(10.0 ** (-TAIL_END_DB / 20.0))
    w = TAIL_LEVEL * rng.standard_normal(KERNEL) * np.exp(-lag / tau)
    w[-1] = 1.0
    return w


def cell_base(fs: float, rng: np.random.Generator):
    """Base W_ih [2, 36], W_hh [12, 36] and W_out [2, 12] for a clean pass-through."""
    w_ih = 0.01 * rng.standard_normal((2, 3 * HIDDEN))
    w_hh = 0.01 * rng.standard_normal((HIDDEN, 3 * HIDDEN))
    w_out = 0.05 * rng.standard_normal((2, HIDDEN))
    per = len(UNIT_CORNERS_HZ)
    for c in range(2):
        for j, fc in enumerate(UNIT_CORNERS_HZ):
            k = c * per + j
            pole = 0.0 if fc is None else np.exp(-2 * np.pi * fc / fs)
            # Unit DC gain 0.5 keeps h well inside tanh's linear range at -6 dBFS.
            w_ih[c, 2 * HIDDEN + k] = 1.0 - pole
            w_hh[k, 2 * HIDDEN + k] = 4.0 * (pole - 0.5)
            if fc is None:
                w_out[c, k] = 1.0
    return w_ih, w_hh, w_out


@torch.no_grad()
def initialise(model: BrummelNet, fs: float, rng: np.random.Generator) -> None:
    model.conv_in.weight.copy_(torch.from_numpy(conv_kernel(rng)).view(1, 1, KERNEL))
    w_ih, w_hh, w_out = cell_base(fs, rng)
    # Knob influence starts weak; the fit grows it where the target needs it.
    model.rnn.proj_ih.weight.mul_(0.2)
    model.rnn.proj_hh.weight.mul_(0.2)
    model.rnn.proj_ih.bias.copy_(torch.from_numpy(w_ih.reshape(-1)))
    model.rnn.proj_hh.bias.copy_(torch.from_numpy(w_hh.reshape(-1)))
    model.linear_out.weight.copy_(torch.from_numpy(w_out))
