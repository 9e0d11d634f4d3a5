"""The training loss, term by term. Each term owns its flags, its weight and
the windows it scores: before the forward pass it adds them to the step's
Batch, which says where they sit; after it, it scores its part of the output.

TERMS is the order the random stream is drawn in and the losses are summed
in. The committed checkpoints were trained in that order, and a rerun
reproduces them only in it: a new term goes at the end."""
import argparse
from dataclasses import dataclass
from typing import Dict, List, Optional

import numpy as np
import torch

from . import measures
from .linearised import linear_db_error, linear_programme_error, linear_response_error
from .losses import (band_db_error, band_edges, dc_term, fundamental_db_error, harmonic_db_error, harmonic_error,
                     loss_esr, loss_pre_emphasised, quiet_floor, reference_bin_weights, reference_level_error,
                     step_level_error)
from .windows import (edge_knobs, flat_noise, loud_tones, quiet_sines, quiet_tones, sample_audio,
                      sample_knobs)


@dataclass
class Run:
    """What every term needs to know about the run."""
    rate: int
    length: int  # samples per window the loss sees
    window: int  # samples per window in all: the kernel's history, the warm-up, the scored part
    audio: Optional[np.ndarray]  # the training material [2, N]
    edge_eqs: Optional[List[float]]  # Depth EQ amounts of the edge settings (None: off and every mark)


class Batch:
    """The windows of one step and the [eqAmount, depthAmount] each runs at."""

    def __init__(self) -> None:
        self._x: List[np.ndarray] = []
        self._knobs: List[np.ndarray] = []
        self.size = 0
        self.negated = 0  # this many leading windows also run with their sign flipped

    def add(self, x: np.ndarray, knobs: np.ndarray) -> slice:
        """Appends windows [count, 2, window] at knobs [count, 2]; -> where they sit."""
        assert len(x) == len(knobs)
        self._x.append(x)
        self._knobs.append(knobs)
        self.size += len(x)
        return slice(self.size - len(x), self.size)

    def signals(self):
        return np.concatenate(self._x), np.concatenate(self._knobs)


@dataclass
class Output:
    """The forward pass, scored parts only: y and the target's want [windows, 2, length]."""
    y: torch.Tensor
    want: torch.Tensor
    negated: torch.Tensor  # the model's output for the batch's negated windows
    model: torch.nn.Module
    fs: float
    rng: np.random.Generator


class Term:
    """One part of the loss. draw() adds its windows for the step; score()
    returns its weighted parts, each added to the loss in turn; shown holds
    the unweighted values the log line prints."""

    def __init__(self, args: argparse.Namespace, run: Run) -> None:
        self.run = run
        self.shown: Dict[str, torch.Tensor] = {}

    @staticmethod
    def add_flags(group) -> None:
        pass

    def draw(self, rng: np.random.Generator, batch: Batch, step: int) -> None:
        pass

    def score(self, out: Output) -> List[torch.Tensor]:
        return []


def refuse(message: str) -> None:
    raise SystemExit(f"train: {message}")


class Programme(Term):
    """Windows of the training material at random settings, scored by ESR with
    pre-emphasis, plain ESR and a DC term. These come first in the batch."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--batch", type=int, default=32)
        group.add_argument("--pre-lag", type=int, default=1,
                           help="pre-emphasis 1 - 0.85 z^-lag; 2 at 192 kHz matches a 96 kHz host's")
        group.add_argument("--plain-weight", type=float, default=0.0,
                           help="weight of ESR without pre-emphasis added to the loss")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.lag, self.plain_weight = args.batch, args.pre_lag, args.plain_weight

    def draw(self, rng, batch, step):
        assert batch.size == 0
        x = sample_audio(rng, self.run.audio, self.count, self.run.window, self.run.length)
        batch.add(x, sample_knobs(rng, self.count))

    def score(self, out):
        self.shown["pre"] = loss_pre_emphasised(out.y, out.want, self.lag)
        self.shown["plain"] = loss_esr(out.y, out.want)
        return [self.shown["pre"] + dc_term(out.y, out.want) + self.plain_weight * self.shown["plain"]]


class EvenPart(Term):
    """The target is odd, f(-x) = -f(x), so the model's even harmonics are error
    that ESR alone barely sees: the first programme windows run again negated,
    and the energy of (f(x) + f(-x)) / 2 is scored against the target's."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--even-weight", type=float, default=0.0, help="weight of the even-part term")
        group.add_argument("--even-from", type=int, default=0, help="step from which the even-part term applies")
        group.add_argument("--even-windows", type=int, default=8, help="windows per batch also run negated")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.weight, self.start, self.count = args.even_weight, args.even_from, args.even_windows
        if self.weight and self.count > args.batch:
            refuse("--even-windows cannot exceed --batch")
        self.active = False

    def draw(self, rng, batch, step):
        self.active = self.weight > 0 and step >= self.start
        if self.active:
            batch.negated = self.count

    def score(self, out):
        if not self.active:
            return []
        k = self.count
        return [self.weight * measures.energy_ratio((out.y[:k] + out.negated) / 2, out.want[:k],
                                                    quiet_floor(out.want)).mean()]


class FlatNoise(Term):
    """White-noise windows at Depth 0 (and with --flat-near, half of them near
    it), their level scored band by band in dB (band_db_error) and as loudness
    on the reference programme (reference_level_error)."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--flat-windows", type=int, default=0,
                           help="white-noise windows at Depth 0 added to each batch (flat_noise)")
        group.add_argument("--flat-from", type=int, default=0, help="step from which they are added")
        group.add_argument("--flat-weight", type=float, default=0.0,
                           help="weight of their band-by-band level error in dB (band_db_error)")
        group.add_argument("--level-weight", type=float, default=0.0,
                           help="weight of their loudness error on the reference programme, dB "
                                "(reference_level_error)")
        group.add_argument("--flat-full-band", action="store_true",
                           help="that noise reaches half the model's rate: above the material's 24 kHz the "
                                "response is otherwise free, and what it does there sets the phase below")
        group.add_argument("--flat-mono", action="store_true",
                           help="every other noise window carries the same noise in both channels")
        group.add_argument("--flat-near", type=float, default=0.0,
                           help="half of those windows go to |Depth| up to this instead of 0")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.start = args.flat_windows, args.flat_from
        self.weight, self.level_weight = args.flat_weight, args.level_weight
        self.full_band, self.mono, self.near = args.flat_full_band, args.flat_mono, args.flat_near
        if (self.weight or self.level_weight) and not self.count:
            refuse("--flat-weight and --level-weight score the noise windows: give --flat-windows too")
        self.edges = band_edges(run.rate, run.length)
        self.level_bins = reference_bin_weights(run.rate, run.length)
        self.at: Optional[slice] = None

    def draw(self, rng, batch, step):
        self.at = None
        if not self.count or step < self.start:
            return
        x = flat_noise(rng, self.count, self.run.window, self.run.rate, self.full_band)
        if self.mono:
            # Centre-panned sources: what the cell leaks between channels adds in
            # phase there, and independent noise hides it.
            x[1::2, 1] = x[1::2, 0]
        eqs = sample_knobs(rng, self.count)[:, 0]
        depths = np.zeros_like(eqs)
        if self.near:
            # Other Depth settings: each step must move the level the same
            # way, and 0.05 dB is already a step taken backwards.
            half = self.count // 2
            depths[half:] = rng.uniform(-self.near, self.near, self.count - half)
        self.at = batch.add(x, np.stack([eqs, depths], axis=1))

    def score(self, out):
        if self.at is None:
            return []
        y, want, parts = out.y[self.at], out.want[self.at], []
        if self.weight:
            self.shown["flat"] = band_db_error(y, want, self.edges)
            parts.append(self.weight * self.shown["flat"])
        if self.level_weight:
            parts.append(self.level_weight * reference_level_error(y, want, self.level_bins))
        return parts


class EdgeWindows(Term):
    """Programme at |Depth| 10 and 15 on the grid's marks, where a conditioning
    network learns last; scored by the ESR with the rest, and optionally band
    by band in dB up to 12 kHz."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--edge-windows", type=int, default=0,
                           help="windows per batch added at |Depth| 10 and 15 on the grid's marks")
        group.add_argument("--edge-eqs", type=lambda v: [float(e) for e in v.split(",")],
                           help="Depth EQ amounts the edge windows (and every other edge setting) are drawn "
                                "from (default: off and every mark)")
        group.add_argument("--edge-db-weight", type=float, default=0.0,
                           help="weight of their band-by-band level error in dB up to 12 kHz")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.weight = args.edge_windows, args.edge_db_weight
        if self.weight and not self.count:
            refuse("--edge-db-weight scores the edge windows: give --edge-windows too")
        self.edges = band_edges(run.rate, run.length, top_hz=12000.0, bands=16)

    def draw(self, rng, batch, step):
        if self.count:
            x = sample_audio(rng, self.run.audio, self.count, self.run.window, self.run.length)
            self.at = batch.add(x, edge_knobs(rng, self.count, self.run.edge_eqs))

    def score(self, out):
        if not self.weight:
            return []
        # The corners' remaining error is in the lowest octaves, where programme
        # has its energy but ESR weighs a 1.5 dB shelf error like any other.
        self.shown["edges"] = band_db_error(out.y[self.at], out.want[self.at], self.edges)
        return [self.weight * self.shown["edges"]]


class QuietSines(Term):
    """Quiet sines at Depth 0, each one's level scored at its own bin in dB
    (fundamental_db_error): a band estimate over 10 ms of noise has 0.1 dB of
    scatter, one bin of a periodic sine none."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--sine-windows", type=int, default=0,
                           help="quiet sines per batch at Depth 0, their level scored in dB (fundamental_db_error)")
        group.add_argument("--sine-edges", type=int, default=0,
                           help="of the sine windows, this many at the edge settings instead of Depth 0")
        group.add_argument("--sine-weight", type=float, default=0.0, help="weight of that level error")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.edges, self.weight = args.sine_windows, args.sine_edges, args.sine_weight
        if self.weight and not self.count:
            refuse("--sine-weight scores the sine windows: give --sine-windows too")
        if self.edges > self.count:
            refuse("--sine-edges cannot exceed --sine-windows")

    def draw(self, rng, batch, step):
        if not self.count:
            return
        x, self.cycles = quiet_sines(rng, self.count, self.run.window, self.run.length, self.run.rate)
        eqs = sample_knobs(rng, self.count)[:, 0]
        knobs = np.stack([eqs, np.zeros_like(eqs)], axis=1)
        if self.edges:
            # Responses at the ends of the range too, read without a band
            # estimate's scatter.
            knobs[-self.edges:] = edge_knobs(rng, self.edges, self.run.edge_eqs)
        self.at = batch.add(x, knobs)

    def score(self, out):
        if not self.weight:
            return []
        return [self.weight * fundamental_db_error(out.y[self.at], out.want[self.at], self.cycles)]


class StepPairs(Term):
    """The same noise at an edge setting and again one Depth step (1/15) inward,
    the change of reference loudness over that step scored against the
    target's (step_level_error): levels right to 0.1 dB can still step 0.2 dB
    too far."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--step-windows", type=int, default=0,
                           help="noise windows per batch at the edge settings, each run again one Depth step inward")
        group.add_argument("--step-weight", type=float, default=0.0,
                           help="weight of the error in reference loudness over that step, dB (step_level_error)")
        group.add_argument("--step-inner", type=int, default=0,
                           help="of the step windows, this many within five Depth steps of 0 instead of at the edges")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.inner, self.weight = args.step_windows, args.step_inner, args.step_weight
        if self.weight and not self.count:
            refuse("--step-weight scores the step windows: give --step-windows too")
        if self.inner > self.count:
            refuse("--step-inner cannot exceed --step-windows")
        self.level_bins = reference_bin_weights(run.rate, run.length)

    def draw(self, rng, batch, step):
        if not self.count:
            return
        noise = flat_noise(rng, self.count, self.run.window, self.run.rate)
        outer = edge_knobs(rng, self.count, self.run.edge_eqs)
        if self.inner:
            # Steps next to Depth 0 too: the edges alone leave them unscored, and
            # there the model's level can drift a step backwards unseen.
            depths = rng.integers(1, 6, self.inner) * rng.choice([-1, 1], self.inner)
            outer[:self.inner, 1] = depths / 15.0
        inner = outer.copy()
        inner[:, 1] -= np.sign(outer[:, 1]) / 15.0
        self.at = batch.add(np.concatenate([noise, noise]), np.concatenate([outer, inner]))

    def score(self, out):
        if not self.weight:
            return []
        return [self.weight * step_level_error(out.y[self.at], out.want[self.at], self.level_bins)]


class QuietTones(Term):
    """Sines at -24 to -12 dBFS at random settings, their harmonics scored in dB
    against the target's (harmonic_db_error): as an energy ratio, harmonics
    47 dB down are invisible."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--quiet-tone-windows", type=int, default=0,
                           help="sines at -24 to -12 dBFS per batch whose harmonics are scored in dB")
        group.add_argument("--quiet-tone-weight", type=float, default=0.0,
                           help="weight of that harmonic error (harmonic_db_error)")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.weight = args.quiet_tone_windows, args.quiet_tone_weight
        if self.weight and not self.count:
            refuse("--quiet-tone-weight scores the quiet tones: give --quiet-tone-windows too")

    def draw(self, rng, batch, step):
        if self.count:
            x, self.cycles = quiet_tones(rng, self.count, self.run.window, self.run.length, self.run.rate)
            self.at = batch.add(x, sample_knobs(rng, self.count))

    def score(self, out):
        if not self.weight:
            return []
        return [self.weight * harmonic_db_error(out.y[self.at], out.want[self.at], self.cycles)]


class LinearResponse(Term):
    """The cell linearised at rest against the target's small-signal response
    (linear_response_error), at edge settings and settings from the whole
    range, and optionally as the ESR programme would show
    (linear_programme_error). It needs no windows: it draws its settings when
    it scores."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--linear-windows", type=int, default=0,
                           help="edge settings per batch whose linearised response is scored (linear_response_error)")
        group.add_argument("--linear-weight", type=float, default=0.0, help="weight of that error")
        group.add_argument("--linear-whole", type=int, default=0,
                           help="settings from the whole range (Depth 0 and near it weighted up) scored the same way")
        group.add_argument("--linear-top", type=float, default=20000.0,
                           help="highest frequency the linearised response is scored at (Hz)")
        group.add_argument("--linear-bottom", type=float, default=20.0,
                           help="lowest frequency the linearised response is scored at (Hz)")
        group.add_argument("--linear-programme", type=float, default=0.0,
                           help="weight of the same settings' error as ESR on programme (linear_programme_error)")
        group.add_argument("--linear-stereo", action="store_true",
                           help="score each input channel alone (side response and leak too), not their sum")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.edges, self.whole = args.linear_windows, args.linear_whole
        self.weight, self.programme = args.linear_weight, args.linear_programme
        self.top, self.bottom, self.stereo = args.linear_top, args.linear_bottom, args.linear_stereo
        if (self.weight or self.programme) and not (self.edges or self.whole):
            refuse("--linear-weight and --linear-programme score settings: give --linear-windows or --linear-whole")
        if (self.edges or self.whole) and not (self.weight or self.programme):
            refuse("--linear-windows and --linear-whole need --linear-weight or --linear-programme")

    def score(self, out):
        if not (self.edges or self.whole):
            return []
        knobs = [edge_knobs(out.rng, self.edges, self.run.edge_eqs)] if self.edges else []
        if self.whole:
            knobs.append(sample_knobs(out.rng, self.whole))
        knobs = np.concatenate(knobs)
        parts = []
        if self.weight:
            parts.append(self.weight * linear_response_error(out.model, knobs, out.fs, self.top, self.bottom,
                                                             self.stereo))
        if self.programme:
            parts.append(self.programme * linear_programme_error(out.model, knobs, out.fs))
        return parts


class LinearZero(Term):
    """Depth 0's linearised level in dB from 20 Hz to 20 kHz (linear_db_error):
    as a relative error 0.2 dB at the top of the band is next to nothing."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--linear-zero", type=int, default=0,
                           help="settings per batch at Depth 0 whose linearised level is scored in dB (linear_db_error)")
        group.add_argument("--linear-zero-weight", type=float, default=0.0, help="weight of that error")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.weight = args.linear_zero, args.linear_zero_weight
        if bool(self.count) != bool(self.weight):
            refuse("--linear-zero and --linear-zero-weight go together")

    def score(self, out):
        if not self.count:
            return []
        knobs = sample_knobs(out.rng, self.count)
        knobs[:, 1] = 0.0
        return [self.weight * linear_db_error(out.model, knobs, out.fs)]


class LoudTones(Term):
    """Loud sines whose harmonics are scored on their own: as the error's
    energy against the tone's (harmonic_error) and in dB against the target's
    (harmonic_db_error, the drive's level). These come last in the batch."""

    @staticmethod
    def add_flags(group) -> None:
        group.add_argument("--tone-windows", type=int, default=0,
                           help="loud sines per batch whose harmonics are scored on their own")
        group.add_argument("--harmonic-weight", type=float, default=0.0,
                           help="weight of the error in those sines' harmonics")
        group.add_argument("--drive-weight", type=float, default=0.0,
                           help="weight of the tone windows' harmonics in dB against the target's (harmonic_db_error)")
        group.add_argument("--zero-tones", type=int, default=0,
                           help="of the tone windows, this many at Depth 0, where the drive is all the colour")

    def __init__(self, args, run):
        super().__init__(args, run)
        self.count, self.zero = args.tone_windows, args.zero_tones
        self.weight, self.drive_weight = args.harmonic_weight, args.drive_weight
        if (self.weight or self.drive_weight) and not self.count:
            refuse("--harmonic-weight and --drive-weight score the tones: give --tone-windows too")
        if self.zero > self.count:
            refuse("--zero-tones cannot exceed --tone-windows")

    def draw(self, rng, batch, step):
        if not self.count:
            return
        x, self.cycles = loud_tones(rng, self.count, self.run.window, self.run.length, self.run.rate)
        knobs = sample_knobs(rng, self.count)
        knobs[:self.zero, 1] = 0.0
        self.at = batch.add(x, knobs)

    def score(self, out):
        if not self.count:
            return []
        y, want = out.y[self.at], out.want[self.at]
        parts = [self.weight * harmonic_error(y, want, self.cycles)]
        if self.drive_weight:
            self.shown["drive"] = harmonic_db_error(y, want, self.cycles)
            parts.append(self.drive_weight * self.shown["drive"])
        return parts


TERMS = [Programme, EvenPart, FlatNoise, EdgeWindows, QuietSines, StepPairs, QuietTones, LinearResponse,
         LinearZero, LoudTones]


def add_flags(ap: argparse.ArgumentParser) -> None:
    for term in TERMS:
        term.add_flags(ap.add_argument_group(term.__name__, term.__doc__.split("\n\n")[0].replace("\n", " ")))


def build(args: argparse.Namespace, run: Run) -> List[Term]:
    return [term(args, run) for term in TERMS]
