"""Text as coverage masks, with letter spacing.

FreeType draws the glyphs at twice the PNG resolution and the patch is box
filtered down, which keeps thin strokes even at the small sizes of the pill
captions. Glyphs are placed one by one so the spaced capitals of the brand
get an exact tracking; kerning does not matter for capitals of this face.
"""
import os
from typing import Dict, Tuple

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from .arrays import Field
from .raster import Layer

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SANS = os.path.join(FONT_DIR, "DejaVuSans.ttf")
SANS_BOLD = os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf")
SANS_LIGHT = os.path.join(FONT_DIR, "DejaVuSans-ExtraLight.ttf")

SUPERSAMPLE = 2

_fonts: Dict[Tuple[str, int], ImageFont.FreeTypeFont] = {}


def _font(path: str, px: int) -> ImageFont.FreeTypeFont:
    key = (path, px)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, px)
    return _fonts[key]


def measure(layer: Layer, text: str, font: str, size: float, tracking: float = 0.0) -> float:
    """Width of the text in design units (tracking is extra space between letters)."""
    px = max(1, int(round(size * layer.sy * SUPERSAMPLE)))
    f = _font(font, px)
    unit = layer.sx * SUPERSAMPLE
    adv = sum(f.getlength(ch) for ch in text) / unit
    return adv + tracking * (len(text) - 1)


def cap_height(layer: Layer, font: str, size: float) -> float:
    px = max(1, int(round(size * layer.sy * SUPERSAMPLE)))
    f = _font(font, px)
    top = f.getbbox("H", anchor="ls")[1]
    return -top / (layer.sy * SUPERSAMPLE)


def text(layer: Layer, s: str, font: str, size: float, x: float, y: float, tracking: float = 0.0,
         align: str = "center", anchor: str = "caps") -> Field:
    """Coverage mask of the text s.

    size is the font size in design units. (x, y) is the reference point:
    x is the centre, left or right end according to align; y is the middle of
    the capital height (anchor "caps") or the baseline (anchor "baseline").
    """
    px = max(1, int(round(size * layer.sy * SUPERSAMPLE)))
    f = _font(font, px)
    ux = layer.sx * SUPERSAMPLE
    width = measure(layer, s, font, size, tracking)
    if align == "center":
        left = x - 0.5 * width
    elif align == "right":
        left = x - width
    else:
        left = x
    if anchor == "caps":
        baseline = y + 0.5 * cap_height(layer, font, size)
    else:
        baseline = y

    # Pixel position of the text's origin on the layer's PNG grid.
    x0 = layer.X[0, 0] - 0.5 / layer.sx
    y0 = layer.Y[0, 0] - 0.5 / layer.sy
    ox = (left - x0) * layer.sx
    oy = (baseline - y0) * layer.sy
    ascent, descent = f.getmetrics()
    margin = 4
    px0 = int(np.floor(ox)) - margin
    py0 = int(np.floor(oy - ascent / SUPERSAMPLE)) - margin
    pw = int(np.ceil(width * layer.sx + 2 * px / SUPERSAMPLE)) + 2 * margin
    ph = int(np.ceil((ascent + descent) / SUPERSAMPLE)) + 2 * margin
    patch = Image.new("L", (pw * SUPERSAMPLE, ph * SUPERSAMPLE), 0)
    draw = ImageDraw.Draw(patch)
    pen = (ox - px0) * SUPERSAMPLE
    base = (oy - py0) * SUPERSAMPLE
    for ch in s:
        draw.text((pen, base), ch, font=f, fill=255, anchor="ls")
        pen += f.getlength(ch) + tracking * ux
    small = patch.resize((pw, ph), Image.BOX)
    m = np.asarray(small, np.float64) / 255.0

    out = np.zeros((layer.h, layer.w))
    ys0, xs0 = max(py0, 0), max(px0, 0)
    ys1, xs1 = min(py0 + ph, layer.h), min(px0 + pw, layer.w)
    if ys1 > ys0 and xs1 > xs0:
        out[ys0:ys1, xs0:xs1] = m[ys0 - py0:ys1 - py0, xs0 - px0:xs1 - px0]
    return out

