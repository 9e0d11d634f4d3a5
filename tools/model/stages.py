"""Every training stage from the earliest committed checkpoints to the two
shipped documents, as data: the chain of each model, what each stage starts
from and the flags it ran with.

    /usr/bin/python3 -m tools.model.stages list                  # the chains and their commands
    /usr/bin/python3 -m tools.model.stages run --model low-rate  # every stage of one chain, resuming
    /usr/bin/python3 -m tools.model.stages check                 # the table against the checkpoints' own record
    /usr/bin/python3 -m tools.model.stages export --out resources  # both chains' last stages as documents
    /usr/bin/python3 -m tools.model.stages reproduce --model low-rate --work DIR
                                                                 # the last stage again, compared with resources/

The chains start from the first target's runs, low-rate-odd.pt and
high-rate.pt, which no command here reproduces: they were trained against the
first target (commit cbfd58c for the low-rate run, 0379bab for the high-rate
one), which the present target.py replaced, with train.py's old --odd-weight
(now --even-weight). What they ran with is in FIRST_RUNS.

The fit stages (fit_linear) store no flags; the stage after each names its
input as /tmp/probe/sfit-<internal rate>.pt, of which the committed fit checkpoint is
the copy. A few committed checkpoints carry the working tag they were trained
under (RENAMED).
"""
import argparse
import os
import shutil
import subprocess
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from . import models
from .models import BY_RATE
from .train import CHECKPOINTS, checkpoint_path

PY = "/usr/bin/python3"


@dataclass
class Stage:
    rate: int
    tag: str
    source: str  # the checkpoint it starts from: <model>[-<source>].pt
    steps: int
    flags: Dict[str, object] = field(default_factory=dict)
    fit: bool = False  # fit_linear rather than train

    @property
    def path(self) -> str:
        return checkpoint_path(self.rate, self.tag)

    @property
    def source_path(self) -> str:
        return checkpoint_path(self.rate, self.source)

    def argv(self, checkpoints: str = CHECKPOINTS) -> List[str]:
        """The command that runs this stage, writing into checkpoints."""
        here = (lambda path: os.path.relpath(path)) if checkpoints == CHECKPOINTS else (lambda path: path)
        source = here(os.path.join(checkpoints, os.path.basename(self.source_path)))
        if self.fit:
            return [PY, "-m", "tools.model.fit_linear", "--model", BY_RATE[self.rate].name, "--checkpoint", source,
                    "--out", here(os.path.join(checkpoints, os.path.basename(self.path)))]
        argv = [PY, "-m", "tools.model.train", "--model", BY_RATE[self.rate].name, "--tag", self.tag]
        for name, value in self.flags.items():
            flag = "--" + name.replace("_", "-")
            argv += [flag] if value is True else [flag, str(value)]
        argv += ["--init-from", source, "--steps", str(self.steps)]
        if checkpoints != CHECKPOINTS:
            argv += ["--checkpoints", checkpoints]
        return argv


# The flags stages share, named as make_models.sh used to name them.
FIRST = dict(plain_weight=0.5, even_weight=20, even_windows=4, halve_every=1000, flat_windows=4)
EDGES = dict(plain_weight=2, even_weight=20, even_windows=4, flat_windows=4, flat_from=0, edge_windows=8,
             lr=1e-3, halve_every=500, every=50)
TONES = dict(plain_weight=2, even_weight=20, even_windows=4, flat_windows=4, edge_windows=8, tone_windows=4,
             harmonic_weight=200, lr=5e-4, halve_every=500, every=50)
HELD = dict(plain_weight=2, even_weight=20, even_windows=4, edge_windows=8, edge_db_weight=0.05, tone_windows=4,
            harmonic_weight=200, every=50)
FLAT = dict(HELD, flat_windows=8, flat_near=0.15, flat_weight=0.3, lr=5e-4, halve_every=500)
WHOLE = dict(HELD, flat_windows=12, flat_near=1.0, flat_weight=1.0)
FLAT2 = dict(WHOLE, lr=2.5e-4, halve_every=300)
SINES = dict(WHOLE, sine_windows=8, sine_weight=1, lr=1.25e-4, halve_every=300)
LONG = dict(WHOLE, length=2048, sine_windows=12, sine_weight=3, lr=1.25e-4, halve_every=300, every=25)
LINEAR = dict(every=25, sine_windows=16, sine_weight=3, quiet_tone_windows=4, quiet_tone_weight=0.005,
              linear_windows=16, linear_whole=16, linear_weight=40, linear_stereo=True, linear_bottom=10,
              linear_top=40000, halve_every=300)
LOUD_LOW = dict(WHOLE, tone_windows=8, harmonic_weight=400, **LINEAR, lr=2.5e-4)
LINEAR_HIGH = dict(level_weight=10, step_windows=4, step_weight=10, quiet_tone_windows=4, quiet_tone_weight=0.005,
                  linear_windows=16, linear_whole=16, linear_weight=40, linear_stereo=True, linear_bottom=10,
                  linear_top=80000)
LOUD_HIGH = dict(LONG, **LINEAR_HIGH, tone_windows=8, harmonic_weight=400, zero_tones=4, lr=2.5e-4)
DRIVE = dict(LOUD_HIGH, drive_weight=0.03, quiet_tone_weight=0.02)
INNER = dict(DRIVE, step_windows=8, step_inner=4)
ZERO = dict(INNER, linear_zero=8, linear_zero_weight=100)

LOW_RATE = [
    # The whole range, uniformly, until the learning rate has sat at its floor
    # for a while; the Depth 0 noise windows from the step they came in at.
    Stage(96000, "v2", "odd", 6000, dict(FIRST, flat_from=1550)),
    # The ends of the Depth range at every mark, where the first stage left its
    # largest errors, with the plain ESR weighted up and the learning rate raised.
    Stage(96000, "edges", "v2", 1500, EDGES),
    # Loud sines whose harmonics are scored on their own, so the drive keeps the
    # target's colour (programme is rarely held at full scale).
    Stage(96000, "tones", "edges", 2000, TONES),
    # Responses held in dB, at Depth 0 and near it, then across the range.
    Stage(96000, "flat", "tones", 1500, FLAT),
    Stage(96000, "flat2", "flat", 600, FLAT2),
    # Quiet sines at Depth 0, each scored at its own bin.
    Stage(96000, "sines", "flat2", 300, SINES),
    # The linearised response alone, each input channel on its own; then every
    # loss again with it held, the tones weighted up, and half of them at Depth 0.
    Stage(96000, "fit", "sines", 3000, fit=True),
    Stage(96000, "stereo", "fit", 600, dict(WHOLE, **LINEAR, lr=5e-4)),
    Stage(96000, "stereo2", "stereo", 300, LOUD_LOW),
    Stage(96000, "stereo3", "stereo2", 200, dict(LOUD_LOW, zero_tones=4)),
]

HIGH_RATE = [
    # As for the low-rate model; the first stage stopped at step 4975.
    Stage(192000, "v2", "", 4975, dict(FIRST, flat_from=1050)),
    Stage(192000, "edges", "v2", 1500, EDGES),
    Stage(192000, "tones", "edges", 1000, TONES),
    Stage(192000, "flat", "tones", 1000, FLAT),
    Stage(192000, "flat2", "flat", 600, FLAT2),
    Stage(192000, "sines", "flat2", 300, SINES),
    # Its windows are half as long in time; it needs more of them.
    Stage(192000, "sines2", "sines", 300, dict(SINES, sine_windows=12, sine_weight=3)),
    # Windows twice as long (10.7 ms, as the low-rate model's), and the loudness of the
    # reference programme held window by window.
    Stage(192000, "long", "sines2", 200, LONG),
    Stage(192000, "level", "long", 200, dict(LONG, level_weight=3)),
    Stage(192000, "level2", "level", 200, dict(LONG, level_weight=10)),
    # The change of reference loudness over one Depth step at the ends of the
    # range, and the harmonics of quiet tones in dB.
    Stage(192000, "steps", "level2", 600, dict(LONG, level_weight=10, lr=2.5e-4, step_windows=4, step_weight=10,
                                               quiet_tone_windows=4, quiet_tone_weight=0.005)),
    Stage(192000, "fit", "steps", 3000, fit=True),
    Stage(192000, "stereo", "fit", 600, dict(LONG, **LINEAR_HIGH, lr=5e-4)),
    Stage(192000, "stereo3", "stereo", 200, LOUD_HIGH),
    # The drive's harmonics in dB; the loudness steps next to Depth 0; Depth 0's
    # linearised level in dB; the linearised error weighted as programme.
    Stage(192000, "drive", "stereo3", 200, DRIVE),
    Stage(192000, "inner", "drive", 200, INNER),
    Stage(192000, "zero", "inner", 150, ZERO),
    Stage(192000, "programme", "zero", 150, dict(ZERO, quiet_tone_windows=8, quiet_tone_weight=0.05,
                                                 linear_programme=40)),
]

CHAINS = {96000: LOW_RATE, 192000: HIGH_RATE}

# The earliest committed checkpoints, as their own record has them.
FIRST_RUNS = {
    96000: ("odd", "9000 steps: 5050 from fresh weights (lr 3e-3, batch 32, 1024-sample windows, seed 505), "
                   "then --odd-weight 20 --odd-windows 8 from step 5050; about 2.7 hours of one core"),
    192000: ("", "7250 steps from fresh weights (lr 3e-3, batch 32, 1024-sample windows, seed 505, "
                 "--plain-weight 0.5), --odd-weight 20 --odd-windows 8 from step 2325; about 2.4 hours of one core"),
}

# Committed checkpoints whose own record carries the working tag they ran under.
RENAMED = {(192000, "steps"): "steps2", (192000, "drive"): "drive3", (192000, "inner"): "drive4",
           (192000, "zero"): "zero1", (192000, "programme"): "prog40"}

def run_chain(rate: int, fresh: bool, start: Optional[str]) -> None:
    """Runs the chain's stages in order; train resumes a stage that has begun,
    and a finished one returns at once."""
    stages = CHAINS[rate]
    if start:
        stages = stages[[s.tag for s in stages].index(start):]
    for stage in stages:
        if stage.fit and os.path.exists(stage.path) and not fresh:
            continue
        argv = stage.argv() + (["--fresh"] if fresh and not stage.fit else [])
        print(" ".join(argv), flush=True)
        with open(f"/tmp/brummel-{BY_RATE[rate].name}-{stage.tag}.out", "w") as out:
            subprocess.run(argv, check=True, stdout=out, stderr=subprocess.STDOUT)


def check() -> bool:
    """The table against each committed checkpoint's stored flags and step:
    -> whether every stage agrees."""
    import torch
    from .train import parse_args

    ok = True
    for rate, stages in CHAINS.items():
        for stage in stages:
            state = torch.load(stage.path)
            if stage.fit:
                print(f"{BY_RATE[rate].name} {stage.tag:10s} fit_linear, no flags stored")
                continue
            want = vars(parse_args(stage.argv()[3:]))
            stored = state["args"]
            differ = [f"{k}: table {want[k]!r}, checkpoint {stored[k]!r}" for k in stored
                      if k in want and k not in ("tag", "init_from", "fresh", "steps") and want[k] != stored[k]]
            # Flags newer than the run must be at their defaults.
            defaults = vars(parse_args([]))
            differ += [f"{k}: table {want[k]!r}, not in the checkpoint" for k in want
                       if k not in stored and want[k] != defaults[k]]
            if state["step"] != stage.steps:
                differ.append(f"steps: table {stage.steps}, checkpoint at {state['step']}")
            if stored.get("tag") != RENAMED.get((rate, stage.tag), stage.tag):
                differ.append(f"tag: checkpoint {stored.get('tag')!r}")
            ok &= not differ
            print(f"{BY_RATE[rate].name} {stage.tag:10s} {'agrees' if not differ else 'DIFFERS: ' + '; '.join(differ)}")
    return ok


def export(rate: int, checkpoint: str, out: str) -> None:
    subprocess.run([PY, "-m", "tools.model.export", "--model", BY_RATE[rate].name, "--checkpoint", checkpoint,
                    "--out", out], check=True)


def reproduce(rate: int, work: str) -> bool:
    """The chain's last stage again from its committed input, in work/, and its
    document against the shipped one."""
    from . import compare_documents
    import json

    last = CHAINS[rate][-1]
    os.makedirs(work, exist_ok=True)
    shutil.copy(last.source_path, work)
    argv = last.argv(work) + ["--fresh"]
    print(" ".join(argv), flush=True)
    subprocess.run(argv, check=True)
    got = os.path.join(work, "out")
    export(rate, os.path.join(work, os.path.basename(last.path)), got)
    with open(os.path.join("resources", BY_RATE[rate].document)) as f:
        expected = json.load(f)
    with open(os.path.join(got, BY_RATE[rate].document)) as f:
        return compare_documents.compare(expected, json.load(f))


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="command", required=True)
    sub.add_parser("list")
    r = sub.add_parser("run")
    models.add_flag(r)
    r.add_argument("--fresh", action="store_true", help="start every stage over")
    r.add_argument("--from", dest="start", help="the stage to start at")
    sub.add_parser("check")
    e = sub.add_parser("export")
    e.add_argument("--out", required=True)
    p = sub.add_parser("reproduce")
    models.add_flag(p)
    p.add_argument("--work", required=True, help="a scratch directory for the rerun's checkpoint and document")
    args = ap.parse_args()
    if args.command == "list":
        for rate, stages in CHAINS.items():
            tag, recipe = FIRST_RUNS[rate]
            print(f"# {os.path.basename(checkpoint_path(rate, tag))}: {recipe}")
            for stage in stages:
                print(" ".join(stage.argv()))
    elif args.command == "run":
        run_chain(args.rate, args.fresh, args.start)
    elif args.command == "check":
        sys.exit(0 if check() else 1)
    elif args.command == "export":
        for rate, stages in CHAINS.items():
            export(rate, stages[-1].path, args.out)
    else:
        sys.exit(0 if reproduce(args.rate, args.work) else 1)


if __name__ == "__main__":
    main()
