"""Checks that the images still suit the masks the editor paints over them.

A mask in the face colour only disappears if what it covers is the face
colour (or the orange it is there to hide). These checks sample every area a
mask can reach and fail loudly when a drawing change has put shading, a
border or a fringe there.
"""
import math
from typing import Callable, Dict, List

import numpy as np
from PIL import Image

from . import depth
from . import eq
from . import geometry as geo
from . import look
from . import shapes
from .arrays import Mask, Pixels
from .raster import Layer

FACE = np.array(look.FACE)


def _rgba(img: Image.Image) -> Pixels:
    return np.asarray(img.convert("RGBA")).astype(int)


def _is_face(px: Pixels) -> Mask:
    return np.all(px[..., :3] == FACE, axis=-1) & (px[..., 3] == 255)


def _is_orange(px: Pixels) -> Mask:
    # Anything clearly warmer than the greys.
    return (px[..., 0] - px[..., 2] > 40) & (px[..., 3] > 0)


def background(img: Image.Image) -> List[str]:
    """The bar columns, from the highest mask top to the lowest mask bottom."""
    px = _rgba(img)
    L = Layer(img.size, (0, 0) + geo.WINDOW)
    problems = []
    for x in geo.BAR_X:
        inside = (L.X >= x) & (L.X <= x + 4) & (L.Y >= geo.BAR_TOP - 1) & (L.Y <= geo.METER_BOTTOM)
        bad = inside & ~_is_face(px)
        if bad.any():
            problems.append(f"background1: {int(bad.sum())} pixels of the bar column at x = {x} "
                            "are not the face colour")
    return problems


def depth_ring(img: Image.Image) -> List[str]:
    """Between the cap and the slice's outer radius, over the whole travel
    and the slice's rounded end past the maximum, only face or orange."""
    px = _rgba(img)
    L = Layer(img.size, (0, 0, 271, 271))
    r = np.hypot(L.X - 135.5, L.Y - 135.5)
    a = np.mod(np.arctan2(L.X - 135.5, -(L.Y - 135.5)) - geo.DEPTH_START, 2 * math.pi)
    travel = geo.DEPTH_END - geo.DEPTH_START
    # At the maximum the slice's rounded end lies past the end line: radii
    # 98.25 to 126.75, 5 px deep, corners of radius 5.
    dx, dy = shapes.direction(geo.DEPTH_END)
    nx, ny = shapes.clockwise_normal(geo.DEPTH_END)
    t = (L.X - 135.5) * dx + (L.Y - 135.5) * dy
    s = (L.X - 135.5) * nx + (L.Y - 135.5) * ny
    past_end = shapes.rounded_rect(t, s, 98.25, -5.0, 28.5, 10.0, 5.0) < 0.25
    # The cap hides everything inside radius 95; its shadow reaches 102.
    reach = (r > 96.0) & (r < geo.DEPTH_MASK_OUTER + 0.25) & ((a < travel) | past_end)
    # The band and its anti-aliased edge may be anything.
    bad = reach & ~_is_face(px) & (depth.band_field(L.X, L.Y) > 0.5)
    problems = []
    if bad.any():
        problems.append(f"Depth_ring: {int(bad.sum())} pixels the value slice can cover are "
                        "not the face colour")
    beyond = (r > 96.0) & (r < 130.0) & (a > travel + 0.5 / 112.0) & (a < 2 * math.pi - 0.2)
    if (beyond & _is_orange(px)).any():
        problems.append("Depth_ring: orange past the end angle, which no slice ever covers")
    return problems


def eq_arc(img: Image.Image) -> List[str]:
    """The annulus the Depth EQ mask covers: face or orange inside it, and
    no orange below the angle the switched-off mask stops at."""
    px = _rgba(img)
    L = Layer(img.size, geo.EQ_ARC_DRAWN)
    cx, cy = geo.EQ_CENTRE
    r = np.hypot(L.X - cx, L.Y - cy)
    a = np.arctan2(L.X - cx, -(L.Y - cy))
    r_in, r_out = geo.EQ_RADII
    band = (r > r_in + 0.5) & (r < r_out - 0.5)
    reach = band & (a > geo.EQ_END + 0.5 / r_out) & (a < geo.EQ_OFF_ANGLE + 0.018)
    problems = []
    bad = reach & ~_is_face(px) & (eq.band_field(L.X, L.Y) > 0.5)
    if bad.any():
        problems.append(f"EQ_arc_orange: {int(bad.sum())} pixels the mask can cover are not "
                        "the face colour")
    if ((a > geo.EQ_OFF_ANGLE) & (r > r_in - 10) & (r < r_out + 10) & _is_orange(px)).any():
        problems.append("EQ_arc_orange: orange below the angle the switched-off mask reaches")
    return problems


CHECKS: Dict[str, Callable[[Image.Image], List[str]]] = {
    "background1": background,
    "Depth_ring": depth_ring,
    "EQ_arc_orange": eq_arc,
}
