"""The two models, named as the engine names them: the low-rate model runs at
96 kHz for hosts up to 48 kHz (resources/params_48x2.json), the high-rate
model at 192 kHz for faster hosts (resources/params_96x2.json). Every tool
selects one with --model low-rate or --model high-rate and works at its
internal rate."""
import argparse
from dataclasses import dataclass


@dataclass(frozen=True)
class Model:
    name: str
    rate: int  # internal rate, Hz
    host: int  # the host rate the tools measure it at unless told otherwise
    document: str  # its file in resources/
    seed_index: int  # its index in the placeholder generator's seeds


LOW_RATE = Model("low-rate", 96000, 48000, "params_48x2.json", 0)
HIGH_RATE = Model("high-rate", 192000, 96000, "params_96x2.json", 1)
MODELS = {m.name: m for m in (LOW_RATE, HIGH_RATE)}
BY_RATE = {m.rate: m for m in MODELS.values()}


def rate_of(name: str) -> int:
    if name not in MODELS:
        raise argparse.ArgumentTypeError(f"{name!r}: one of {', '.join(MODELS)}")
    return MODELS[name].rate


def add_flag(ap: argparse.ArgumentParser, help: str = "the model") -> None:
    """--model NAME, read into args.rate, the model's internal rate."""
    ap.add_argument("--model", dest="rate", type=rate_of, default=LOW_RATE.rate, metavar="{low-rate,high-rate}",
                    help=f"{help} (default low-rate)")
