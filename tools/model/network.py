"""The Brummel network: a long input convolution, then a tiny GRU whose
weights are produced per knob setting by a small conditioning network.

Parameter names are the keys of the model document, so state_dict() is the
document's weight section as-is.
"""
import torch
import torch.nn as nn
import torch.nn.functional as F

KERNEL = 2048
HIDDEN = 12
CHANNELS = 2
GATES = 3 * HIDDEN  # reset, update, candidate rows
KNOB_WIDTH = 16


class Conditioner(nn.Module):
    """Maps [eqAmount, depthAmount] to the GRU's input and hidden matrices."""

    def __init__(self):
        super().__init__()
        self.prelayers = nn.Sequential(
            nn.Linear(2, KNOB_WIDTH), nn.LeakyReLU(0.2),
            nn.Linear(KNOB_WIDTH, KNOB_WIDTH), nn.LeakyReLU(0.2),
            nn.Linear(KNOB_WIDTH, KNOB_WIDTH), nn.LeakyReLU(0.2),
            nn.Linear(KNOB_WIDTH, KNOB_WIDTH), nn.LeakyReLU(0.2),
        )
        self.proj_ih = nn.Linear(KNOB_WIDTH, CHANNELS * GATES)
        self.proj_hh = nn.Linear(KNOB_WIDTH, HIDDEN * GATES)

    def forward(self, knobs):
        """knobs [B, 2] -> flat p_ih [B, 72], flat p_hh [B, 432]."""
        z = self.prelayers(knobs)
        return self.proj_ih(z), self.proj_hh(z)


def gru_step(gi, h, w_hh):
    """One step for a batch: gi = x . W_ih [B, 36], h [B, 12], w_hh [B, 12, 36].

    Written out rather than using nn.GRUCell because every batch row carries
    its own matrices (one knob setting each).
    """
    gh = torch.bmm(h.unsqueeze(1), w_hh).squeeze(1)
    r = torch.sigmoid(gi[:, :HIDDEN] + gh[:, :HIDDEN])
    z = torch.sigmoid(gi[:, HIDDEN:2 * HIDDEN] + gh[:, HIDDEN:2 * HIDDEN])
    n = torch.tanh(gi[:, 2 * HIDDEN:] + r * gh[:, 2 * HIDDEN:])
    return (1 - z) * n + z * h


class BrummelNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.conv_in = nn.Conv1d(1, 1, KERNEL, bias=False)
        self.rnn = Conditioner()
        self.linear_out = nn.Linear(HIDDEN, CHANNELS, bias=False)

    def cell_weights(self, knobs):
        """Per-row matrices laid out input-major: W_ih[i, r] = p_ih[36 i + r]."""
        p_ih, p_hh = self.rnn(knobs)
        return (p_ih.view(-1, CHANNELS, GATES), p_hh.view(-1, HIDDEN, GATES))

    def convolve(self, x):
        """x [B, 2, T] -> [B, 2, T - 2047]; both channels share the kernel."""
        b, c, t = x.shape
        y = F.conv1d(x.reshape(b * c, 1, t), self.conv_in.weight)
        return y.view(b, c, -1)

    def run_cell(self, s, knobs, h=None):
        """s [B, 2, T] already convolved -> output [B, 2, T], last hidden [B, 12]."""
        w_ih, w_hh = self.cell_weights(knobs)
        if h is None:
            h = s.new_zeros(s.shape[0], HIDDEN)
        # The input half of every step does not depend on h, so it is done for
        # all samples at once; unbind keeps backward from building a full-size
        # gradient per step.
        gi_all = torch.bmm(s.transpose(1, 2), w_ih)  # [B, T, 36]
        outs = []
        for gi in gi_all.unbind(1):
            h = gru_step(gi, h, w_hh)
            outs.append(h)
        hs = torch.stack(outs, dim=2)  # [B, 12, T]
        y = self.linear_out(hs.transpose(1, 2)).transpose(1, 2)
        return y, h

    def forward(self, x, knobs, h=None):
        return self.run_cell(self.convolve(x), knobs, h)
