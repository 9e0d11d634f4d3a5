"""The application icon: the Depth knob, the product's one big control, on a
rounded tile of the window's face and frame, at the hicolor theme's sizes.

    /usr/bin/python3 -m tools.artwork.icon [--out DIR]

writes DIR/hicolor/NxN/apps/the-brummel.png (DIR defaults to resources/icons).
Small sizes leave out what would blur into noise: the ticks and the cap's rule.
"""
import argparse
import os

import numpy as np
from PIL import Image

from . import depth
from . import geometry as geo
from . import look
from . import shapes as sh
from .raster import Layer

NAME = "the-brummel"
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "resources", "icons")

# The ring's own design space (centre 135.5) with a margin for the tile.
MARGIN = 14.5
SPAN = 271.0 + 2 * MARGIN


def icon_image(n: int) -> Image.Image:
    L = Layer((n, n), (-MARGIN, -MARGIN, SPAN, SPAN))
    X, Y = L.X, L.Y
    c = depth.CX
    detailed = n >= 48

    # The tile: the window's frame round its face, as a small piece of the window.
    lo, size = -MARGIN + 1.5, SPAN - 3.0
    tile = sh.rounded_rect(X, Y, lo, lo, size, size, 0.2 * size)
    L.paint(L.cover(tile), look.two_tone(L, lo, lo + size, look.FRAME_TOP, look.FRAME_BOTTOM))
    face = sh.rounded_rect(X, Y, lo + 7.0, lo + 7.0, size - 14.0, size - 14.0, 0.2 * size - 7.0)
    L.paint(L.cover(face), look.FACE)

    disc = sh.circle(X, Y, c, c, depth.DISC_R)
    look.drop_shadow(L, disc, blur=2.0, dy=2.0, opacity=0.6)
    L.paint(L.cover(disc), look.CONTROL_EDGE)
    inner = sh.circle(X, Y, c, c, depth.DISC_R - 1.5)
    L.paint(L.cover(inner), look.two_tone(L, c - depth.DISC_R, c + depth.DISC_R, (42, 42, 48), (25, 25, 29)))
    L.paint(L.cover(depth.groove_field(X, Y)), look.FACE)

    # The band lit to about +8, as a knob that has been turned forward.
    travel = geo.DEPTH_START + 0.77 * (geo.DEPTH_END - geo.DEPTH_START)
    band = sh.union(sh.intersect(depth.band_field(X, Y), sh.sector(X, Y, c, c, geo.DEPTH_START - 0.3, travel)),
                    sh.end_cap(X, Y, c, c, travel, depth.BAND_IN, depth.BAND_OUT, depth.END_LENGTH,
                               clockwise=True))
    a = sh.angle_of(X, Y, c, c, geo.DEPTH_START - 0.15)
    u = (a - (geo.DEPTH_START - 0.05)) / (geo.DEPTH_END - geo.DEPTH_START + 0.1)
    L.paint(L.cover(band), look.ramp(u, look.ORANGE_STOPS))

    if detailed:
        for k in range(11):
            t_angle = geo.DEPTH_START + k / 10.0 * (geo.DEPTH_END - geo.DEPTH_START)
            along = sh.beyond_line(X, Y, c, c, t_angle)
            dx, dy = sh.direction(t_angle)
            t = (X - c) * dx + (Y - c) * dy
            half = 1.1 if k in (0, 5, 10) else 0.8
            tick = np.maximum(np.abs(along) - half, np.maximum(129.0 - t, t - 132.0))
            L.paint(L.cover(tick), (200, 170, 110), 0.9)

    # The cap, machined dark, with its orange rule.
    cap_r = 95.0
    cap = sh.circle(X, Y, c, c, cap_r)
    look.drop_shadow(L, cap, blur=4.0, dy=3.0, opacity=0.75)
    L.paint(L.cover(cap), look.CONTROL_EDGE)
    bevel = sh.circle(X, Y, c, c, cap_r - 1.0)
    L.paint(L.cover(bevel), look.two_tone(L, c - cap_r, c + cap_r, (92, 92, 104), (20, 20, 24)))
    top = sh.circle(X, Y, c, c, cap_r - 6.0)
    L.paint(L.cover(top), look.two_tone(L, c - cap_r, c + cap_r, (54, 54, 62), (34, 34, 39)))
    rule_w = 40.0 if detailed else 64.0
    rule_h = 7.0 if detailed else 14.0
    rule = sh.rounded_rect(X, Y, c - 0.5 * rule_w, c - 0.5 * rule_h, rule_w, rule_h, 0.5 * rule_h)
    L.paint(L.cover(rule), (240, 130, 40))
    return L.image()


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()
    for n in SIZES:
        folder = os.path.join(args.out, "hicolor", f"{n}x{n}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, NAME + ".png")
        icon_image(n).save(path, "PNG", optimize=True)
        print(os.path.normpath(path))


if __name__ == "__main__":
    main()
