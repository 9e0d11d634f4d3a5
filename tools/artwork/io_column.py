"""The input/output column: gain slider thumb, level bar and link switch."""
import numpy as np
from PIL import Image

from . import look
from . import shapes as sh
from .arrays import Field, Point, Size
from .raster import Layer


def thumb_image() -> Image.Image:
    # Drawn 56 x 56; the editor writes the gain in white across the middle.
    L = Layer((226, 226), (0, 0, 56, 56))
    X, Y = L.X, L.Y
    c = 28.0
    R = 22.5
    disc = sh.circle(X, Y, c, c, R)
    look.drop_shadow(L, disc, blur=2.0, dy=1.6, opacity=0.8)
    look.drop_shadow(L, disc, blur=0.6, dy=0.4, opacity=0.5)
    L.paint(L.cover(disc), look.CONTROL_EDGE)
    rim = sh.circle(X, Y, c, c, R - 0.6)
    L.paint(L.cover(rim), look.two_tone(L, c - R, c + R, (104, 104, 116), (22, 22, 26)))
    # A shallow dish inside the rim, lit from below, where the value sits.
    dish_r = R - 2.6
    dish = sh.circle(X, Y, c, c, dish_r)
    L.paint(L.cover(dish), look.two_tone(L, c - dish_r, c + dish_r, (28, 28, 32), (50, 50, 57)))
    top_shade = L.cover(dish) * (1.0 - L.cover(sh.circle(X, Y, c, c + 1.6, dish_r - 1.4), soft=6.0))
    L.paint(top_shade, (0, 0, 0), 0.4)
    # Two small orange marks at the sides point at the level slot behind.
    for side in (-1, 1):
        mark = sh.rounded_rect(X, Y, c + side * (R - 1.9) - 1.1, c - 0.6, 2.2, 1.2, 0.6)
        L.paint(L.cover(mark), (246, 140, 48), 0.9)
    return L.image()


def bar_image() -> Image.Image:
    # Drawn 4 x 306 at the top of each slot; the meter hides its upper part.
    L = Layer((16, 1226), (0, 0, 4, 306.5))
    X, Y = L.X, L.Y
    bar = sh.rounded_rect(X, Y, 0.0, 0.0, 4.0, 306.5, 2.0)
    colour = look.vertical(L, 0.0, 306.5, look.ORANGE_STOPS)
    # Round across: brighter down the middle, as a lit tube.
    across = 1.0 - ((X - 2.0) / 2.0) ** 2
    colour = np.clip(colour * (0.82 + 0.18 * across)[..., None] + (18.0 * across ** 4)[..., None], 0, 255)
    L.paint(L.cover(bar), colour)
    return L.image()


def _arrow(X: Field, Y: Field, x: float, y_tip: float, y_tail: float, up: bool) -> Field:
    """An arrow with a head 6.4 wide and a 1.8 wide stem."""
    s = 1.0 if up else -1.0
    head_len = 5.2
    y_base = y_tip + s * head_len
    head = sh.polygon(X, Y, [(x, y_tip), (x + 3.2, y_base), (x - 3.2, y_base)]) - 0.25
    lo, hi = sorted((y_base - s * 0.5, y_tail))
    stem = sh.rounded_rect(X, Y, x - 0.9, lo, 1.8, hi - lo, 0.9)
    return sh.union(head, stem)


def _link(png: Size, design: Point, lit: bool) -> Image.Image:
    dw, dh = design
    L = Layer(png, (0, 0, dw, dh))
    X, Y = L.X, L.Y
    cx, cy = 0.5 * dw, 0.5 * dh
    # Same pill in both images: only the margin around it differs.
    pw, ph = 22.0, 36.0
    pill = sh.rounded_rect(X, Y, cx - 0.5 * pw, cy - 0.5 * ph, pw, ph, 0.5 * pw)
    look.drop_shadow(L, pill, blur=1.6, dy=1.3, opacity=0.8)
    look.dark_control(L, pill, cy - 0.5 * ph, cy + 0.5 * ph, highlight=0.45)
    arrows = L.cover(sh.union(_arrow(X, Y, cx - 4.0, cy - 10.0, cy + 10.0, up=True),
                              _arrow(X, Y, cx + 4.0, cy + 10.0, cy - 10.0, up=False)))
    if lit:
        look.glow(L, arrows, 1.8, (255, 190, 90), 0.45)
        look.gold_text(L, arrows, shadow=0.6, shadow_blur=0.5, shadow_dy=0.5)
    else:
        L.paint(L.blur(L.shift(arrows, 0, 0.5), 0.5), (0, 0, 0), 0.6)
        L.paint(arrows, (236, 236, 240))
    return L.image()


def link_on_image() -> Image.Image:
    return _link((146, 196), (36.0, 49.0), lit=True)


def link_off_image() -> Image.Image:
    return _link((130, 180), (32.0, 45.0), lit=False)
