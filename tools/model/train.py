"""Trains the Brummel network towards target.py on the training material.

    /usr/bin/python3 -m tools.model.train --model low-rate [--steps N] [--fresh] [term flags]

Resumes from tools/model/checkpoints/<model>[-<tag>].pt when it exists, so
the same command continues an interrupted run; --fresh starts over. Runs on
the CPU with a fixed seed; a resumed run restores the random streams too, so
stopping and resuming only costs the steps since the last checkpoint. The loss
is the sum of the terms of terms.py; stages.py holds every run's flags.
"""
import argparse
import os
import time

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))

from . import material
from . import models
from . import target
from . import terms
from .initial_weights import initialise
from .network import KERNEL, BrummelNet

CHECKPOINTS = os.path.join(HERE, "checkpoints")


def checkpoint_path(rate: int, tag: str = "") -> str:
    """<model>[-<tag>].pt for the model of that internal rate."""
    return os.path.join(CHECKPOINTS, f"{models.BY_RATE[rate].name}{'-' + tag if tag else ''}.pt")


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


def parse_args(argv=None) -> argparse.Namespace:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    models.add_flag(ap)
    ap.add_argument("--steps", type=int, default=100000, help="stop after this many steps in total")
    ap.add_argument("--length", type=int, default=1024, help="samples per window the loss sees")
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--halve-every", type=int, default=2000, help="steps over which the learning rate halves")
    ap.add_argument("--seed", type=int, default=505)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--every", type=int, default=25, help="checkpoint every N steps")
    ap.add_argument("--tag", default="", help="names a run: <model>-<tag>.pt")
    ap.add_argument("--checkpoints", default=CHECKPOINTS, help="the directory the run's checkpoint goes to")
    ap.add_argument("--fresh", action="store_true")
    ap.add_argument("--init-from", metavar="CHECKPOINT",
                    help="start a new run from this checkpoint's network weights (not its optimiser)")
    terms.add_flags(ap)
    return ap.parse_args(argv)


def start(args, path):
    """-> (model, optimiser, random stream, step, history): fresh, from
    --init-from's weights, or resumed from the run's own checkpoint."""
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
    return model, opt, rng, step, history


def step_loss(model, loss_terms, rng, step: int, run: terms.Run):
    """One batch: every term draws its windows, the model and the target run
    them, every term scores its part. -> (loss, the terms' shown values)."""
    batch = terms.Batch()
    for term in loss_terms:
        term.draw(rng, batch, step)
    x, knobs = batch.signals()
    warmup = run.window - (KERNEL - 1) - run.length
    fs = float(run.rate)
    want = torch.from_numpy(target.batch(x, knobs, fs)[:, :, KERNEL - 1 + warmup:]).float()
    k = batch.negated
    xs, ks = np.concatenate([x, -x[:k]]), np.concatenate([knobs, knobs[:k]])
    y, _ = model(torch.from_numpy(xs).float(), torch.from_numpy(ks).float())
    out = terms.Output(y[:batch.size, :, warmup:], want, y[batch.size:, :, warmup:], model, fs, rng)
    loss, shown = None, {}
    for term in loss_terms:
        term.shown.clear()
        for part in term.score(out):
            loss = part if loss is None else loss + part
        shown.update((name, value.item()) for name, value in term.shown.items())
    return loss, shown


# What the log line and the checkpoint's history hold after the loss, in order.
LOGGED = ["pre", "plain", "flat", "edges", "drive"]


def log_line(step: int, m, shown, tail: str) -> str:
    """m: the means of the loss and LOGGED since the last line; shown: the last
    step's values, which say which of the optional ones the run has."""
    line = f"step {step:6d}  loss {m[0]:.5f}  ESR pre {100 * m[1]:.3f} %  plain {100 * m[2]:.3f} %"
    for name, value, form in [("flat", m[3], "{:.3f} dB"), ("edges", m[4], "{:.3f} dB"), ("drive", m[5], "{:.2f} dB")]:
        if name in shown:
            line += f"  {name} " + form.format(np.sqrt(value))
    return line + "  " + tail


def main() -> None:
    args = parse_args()
    torch.set_num_threads(min(args.threads, 2))
    # A trained cell's decaying states reach denormal range, which costs half
    # the speed of a step; values that small do not change the loss.
    torch.set_flush_denormal(True)
    # The cell starts from zero state in every window; the lowest corner the
    # target uses (125 Hz) has decayed to 1.5 % after this many samples.
    warmup = 512 * args.rate // 96000
    run = terms.Run(args.rate, args.length, KERNEL - 1 + warmup + args.length, None, args.edge_eqs)
    loss_terms = terms.build(args, run)  # refuses flags that would do nothing first
    run.audio = material.load("train", args.rate)[0]

    os.makedirs(args.checkpoints, exist_ok=True)
    path = os.path.join(args.checkpoints, os.path.basename(checkpoint_path(args.rate, args.tag)))
    model, opt, rng, step, history = start(args, path)
    params = [p for p in model.parameters() if p.requires_grad]
    log = open(path[:-3] + ".log", "a")
    acc, t0 = [], time.time()
    while step < args.steps:
        for g in opt.param_groups:
            g["lr"] = learning_rate(step, args.lr, args.halve_every)
        loss, shown = step_loss(model, loss_terms, rng, step, run)
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(params, 1.0)
        opt.step()
        step += 1
        acc.append([loss.item()] + [shown.get(name, 0.0) for name in LOGGED])
        if step % args.every == 0 or step == args.steps:
            m = np.mean(acc, axis=0)
            history.append([step] + [float(v) for v in m])
            line = log_line(step, m, shown, f"lr {learning_rate(step, args.lr, args.halve_every):.2e}  "
                                            f"{(time.time() - t0) / len(acc):.2f} s/step")
            print(line, flush=True)
            log.write(line + "\n")
            log.flush()
            save(path, model, opt, step, rng, history, args)
            acc, t0 = [], time.time()


if __name__ == "__main__":
    main()
