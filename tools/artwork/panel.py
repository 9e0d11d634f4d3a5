"""The panel background: frame, face, title, level slots and all captions.

The face stays exactly the window's fill colour; the editor's value masks
are painted in that colour, so anything drawn near a mask has to keep to
the outside of the area the mask can cover. That is why the slot shading is
outside the slot and only a hairline inside it: the bar masks reach to
within two pixels of the slot's top and bottom.
"""
import math

import numpy as np
from PIL import Image

from . import geometry as geo
from . import look
from . import shapes as sh
from .lettering import SANS, SANS_BOLD, text
from .raster import Layer

FRAME = 9.0


def _frame(L: Layer) -> None:
    X, Y = L.X, L.Y
    W, H = geo.WINDOW
    L.fill_all(look.OUTSIDE)
    outer = sh.rounded_rect(X, Y, 0.0, 0.0, W, H, 14.0)
    L.paint(L.cover(outer), look.two_tone(L, 0.0, H, look.FRAME_TOP, look.FRAME_BOTTOM))
    # Fine light edge along the outside of the frame, brightest at the top.
    edge = L.cover(outer) * (1.0 - L.cover(outer + 0.9))
    L.paint(edge, (110, 110, 122), 0.25 + 0.35 * np.clip(1.0 - Y / H, 0, 1))
    face = sh.rounded_rect(X, Y, FRAME, FRAME, W - 2 * FRAME, H - 2 * FRAME, 8.0)
    # The frame's inner wall: dark just outside the face, then the light
    # outline on the face's edge.
    wall = L.cover(face - 2.5, soft=6.0) * (1.0 - L.cover(face))
    L.paint(wall, (0, 0, 0), 0.45)
    outline = L.cover(face - 0.9) * (1.0 - L.cover(face))
    L.paint(outline, look.RIM_LIGHT, 0.7)
    L.paint(L.cover(face), look.FACE)


def _title(L: Layer) -> None:
    cx, cy = 0.5 * geo.WINDOW[0], 43.0
    m = text(L, "THE BRUMMEL", SANS_BOLD, 19.0, cx, cy, tracking=7.5)
    # Engraved: a dark shadow just above, a soft lift below.
    L.paint(L.shift(m, 0, -0.6), (20, 20, 24), 0.5)
    look.gold_text(L, m, shadow=0.5, shadow_blur=1.0, shadow_dy=1.2)


def _slot(L: Layer, x: float, y: float, w: float, h: float) -> None:
    X, Y = L.X, L.Y
    slot = sh.rounded_rect(X, Y, x, y, w, h, 4.0)
    # Outside the slot: a soft dark halo into the face above and at the
    # sides, and a light lip along the lower edge, as a cut into the panel.
    halo = L.blur(L.cover(slot + 0.6), 1.2) * (1.0 - L.cover(slot))
    L.paint(halo, (16, 16, 20), 0.55)
    lower = np.clip((Y - (y + h - 40.0)) / 40.0, 0.0, 1.0)
    lip = L.cover(slot - 1.3) * (1.0 - L.cover(slot - 0.3))
    L.paint(lip * lower, (128, 128, 142), 0.5)
    edge = L.cover(slot - 0.55) * (1.0 - L.cover(slot))
    L.paint(edge, (12, 12, 15), 0.8)
    L.paint(L.cover(slot), look.FACE)
    # Inside only a narrow shade that has died out two pixels in, where the
    # meter masks start; stronger at the top.
    depth = -sh.rounded_rect(X, Y, x, y, w, h, 4.0)
    top = np.clip(1.0 - (Y - y) / 12.0, 0.0, 1.0)
    inner = np.clip(1.0 - depth / 1.7, 0.0, 1.0) ** 2 * (depth > -0.5)
    L.paint(inner * L.cover(slot), (8, 8, 10), 0.45 + 0.25 * top)


def _meter_ticks(L: Layer) -> None:
    # dB ticks on the outer side of each slot, on the meter's own scale.
    X, Y = L.X, L.Y
    for db in (0, -6, -12, -18, -24, -36, -48, -60):
        y = geo.BAR_TOP + (-db) * 309.0 / 60.0
        major = db in (0, -12, -24, -36, -48, -60)
        length = 4.0 if major else 2.5
        # Left of the input slot, right of the output slot.
        for x0 in (geo.SLOTS[0][0] - 3.0 - length, geo.SLOTS[1][0] + geo.SLOTS[1][2] + 3.0):
            tick = sh.rounded_rect(X, Y, x0, y - 0.45, length, 0.9, 0.45)
            L.paint(L.cover(tick), look.CAPTION, 0.55 if major else 0.35)


def _captions(L: Layer) -> None:
    for word, x, y in geo.SLOT_CAPTIONS:
        L.paint(text(L, word, SANS_BOLD, 9.0, x, y, tracking=1.8), look.CAPTION)
    for word, x, y in geo.DEPTH_CAPTIONS:
        L.paint(text(L, word, SANS, 10.0, x, y, tracking=0.5), look.CAPTION)
    _eq_captions(L)


def _eq_captions(L: Layer) -> None:
    """HF, HM, LM, LF beside the arc, each level with the spot where its
    value sits on the band's inner edge and set off from the curved border."""
    cx, cy = geo.eq_to_window(*geo.EQ_CENTRE)
    r_border = geo.EQ_RADII[0] - 7.0
    for value, word in zip((4, 3, 2, 1), ("HF", "HM", "LM", "LF")):
        a = geo.eq_value_angle(value)
        y = cy - geo.EQ_RADII[0] * math.cos(a)
        x_border = cx + math.sqrt(r_border ** 2 - (y - cy) ** 2)
        L.paint(text(L, word, SANS_BOLD, 9.0, x_border - 7.0, y, tracking=1.2, align="right"),
                look.CAPTION)


def _dividers(L: Layer) -> None:
    # Two engraved lines that part the three columns.
    X, Y = L.X, L.Y
    for x in (199.0, 529.0):
        for dx, colour, alpha in ((0.0, (22, 22, 26), 0.55), (1.0, (96, 96, 108), 0.35)):
            line = sh.rounded_rect(X, Y, x + dx, 86.0, 1.0, 354.0, 0.5)
            fade = np.clip(np.minimum(Y - 86.0, 440.0 - Y) / 60.0, 0.0, 1.0)
            L.paint(L.cover(line) * fade, colour, alpha)


def background_image() -> Image.Image:
    L = Layer((2892, 1932), (0, 0) + geo.WINDOW)
    _frame(L)
    _dividers(L)
    _title(L)
    for s in geo.SLOTS:
        _slot(L, *s)
    _meter_ticks(L)
    _captions(L)
    return L.image()
