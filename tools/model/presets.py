"""What each factory preset does to the renderer's demo and to the listening
set, through the plug-in: the loudness change and the level change per band
against the dry signal.

    /usr/bin/python3 -m tools.model.presets [--out FILE]

A preset does what its name says when its band moves the way the name says
(Front Kick: the kick's body; Front Vocal: presence; Front Air: the air band)
and Default and More Color leave the balance alone.
"""
import argparse

import numpy as np
from scipy.signal import welch

from . import material
from .measures import integrated_loudness
from .renderer import DEFAULT_RENDERER, Renderer

BANDS = [("lows", 40, 150), ("body", 150, 500), ("mids", 500, 2000), ("presence", 2000, 5000),
         ("air", 5000, 12000), ("top", 12000, 20000)]
RATE = 48000


def band_levels_db(x: np.ndarray) -> np.ndarray:
    f, p = welch(x, fs=RATE, nperseg=8192, axis=-1)
    p = p.sum(axis=0)
    return np.array([10 * np.log10(np.sum(p[(f >= lo) & (f < hi)]) + 1e-30) for _, lo, hi in BANDS])


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--renderer", default=DEFAULT_RENDERER)
    ap.add_argument("--out", help="also write the report here (Markdown)")
    args = ap.parse_args()
    renderer = Renderer(args.renderer)

    _, demo = renderer.run(["--set", "Bypass=1"])  # the dry demo
    sets = [("demo", [demo])] + [(kind, [x for k, x in material.listening(RATE) if k == kind])
                                 for kind in ("music", "speech")]
    lines = ["| preset | material | loudness, LU | " + " | ".join(
        f"{name} {lo}-{hi} Hz" for name, lo, hi in BANDS) + " |",
        "|---|---|---|" + "---|" * len(BANDS)]
    for preset in renderer.presets():
        for name, clips in sets:
            lu, bands = [], []
            for x in clips:
                _, y = renderer.run(["--preset", preset], x, RATE)
                lu.append(integrated_loudness(y, RATE) - integrated_loudness(x, RATE))
                bands.append(band_levels_db(y) - band_levels_db(x))
            bands = np.array(bands)
            lo_hi = (lambda v: f"{np.median(v):+.1f}" if len(v) == 1 else
                     f"{np.median(v):+.1f} ({np.min(v):+.1f} .. {np.max(v):+.1f})")
            lines.append(f"| {preset} | {name} | {lo_hi(np.array(lu))} | "
                         + " | ".join(lo_hi(bands[:, i]) for i in range(len(BANDS))) + " |")
    text = ("Factory presets through the plug-in at 48 kHz against the dry signal: "
            "median (least .. most) over the clips, dB per band of the long-term spectrum.\n\n"
            + "\n".join(lines) + "\n")
    print(text)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
