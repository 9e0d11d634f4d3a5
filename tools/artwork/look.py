"""The palette and the few effects every image is built from.

One place for the colours keeps the eighteen images coherent: dark grey
controls on the grey face, gold for the brand, an orange ramp for every value
display (level bars, Depth ring, Depth EQ arc).
"""
import numpy as np

from .arrays import Colour, ColourField, ColourStops, Field, FieldOrNumber
from .raster import Layer

# The window's fill colour. The editor paints its value masks in exactly this
# colour, so every area a mask can land on must be exactly this too.
FACE: Colour = (60, 60, 67)

FRAME_TOP = (40, 40, 46)
FRAME_BOTTOM = (27, 27, 31)
OUTSIDE = (14, 14, 16)
RIM_LIGHT = (118, 118, 130)

CONTROL_TOP = (58, 58, 66)
CONTROL_BOTTOM = (30, 30, 35)
CONTROL_EDGE = (16, 16, 19)
DISC = (34, 34, 39)

CAPTION = (178, 178, 188)
TEXT = (226, 226, 232)
WHITE = (255, 255, 255)

GOLD_STOPS: ColourStops = [(0.0, (247, 224, 160)), (0.45, (222, 184, 104)),
              (0.55, (204, 160, 80)), (1.0, (168, 122, 52))]
ORANGE_STOPS: ColourStops = [(0.0, (255, 222, 164)), (0.35, (255, 176, 82)),
                (0.7, (246, 128, 34)), (1.0, (214, 76, 12))]
SHADOW: Colour = (0, 0, 0)


def ramp(u: FieldOrNumber, stops: ColourStops) -> ColourField:
    """Colour array for the parameter u (any shape) along colour stops."""
    u = np.clip(u, 0.0, 1.0)
    pos = [p for p, _ in stops]
    out = np.empty(u.shape + (3,))
    for c in range(3):
        out[..., c] = np.interp(u, pos, [col[c] for _, col in stops])
    return out


def vertical(layer: Layer, top: float, bottom: float, stops: ColourStops) -> ColourField:
    return ramp((layer.Y - top) / max(bottom - top, 1e-9), stops)


def two_tone(layer: Layer, top: float, bottom: float, c_top: Colour, c_bottom: Colour) -> ColourField:
    return vertical(layer, top, bottom, [(0.0, c_top), (1.0, c_bottom)])


def drop_shadow(layer: Layer, sdf: Field, blur: float, dy: float = 0.0, dx: float = 0.0, opacity: float = 0.6,
                colour: Colour = SHADOW) -> None:
    """Paints the soft shadow of a shape; paint the shape itself afterwards."""
    m = layer.cover(sdf)
    m = layer.shift(m, dx, dy)
    layer.paint(layer.blur(m, blur), colour, opacity)


def glow(layer: Layer, mask: Field, blur: float, colour: Colour, opacity: float) -> None:
    layer.paint(layer.blur(mask, blur), colour, opacity)


def gold_text(layer: Layer, mask: Field, shadow: float = 0.55, shadow_blur: float = 0.8, shadow_dy: float = 0.8,
              glow_opacity: float = 0.0) -> None:
    """Gold lettering with a soft dark shadow under it and optional warm glow."""
    if shadow > 0:
        layer.paint(layer.blur(layer.shift(mask, 0, shadow_dy), shadow_blur), SHADOW, shadow)
    if glow_opacity > 0:
        layer.paint(layer.blur(mask, 3.0), (255, 196, 96), glow_opacity)
    rows = np.nonzero(mask.max(axis=1) > 0.02)[0]
    top = layer.Y[rows[0], 0] if len(rows) else 0.0
    bottom = layer.Y[rows[-1], 0] if len(rows) else 1.0
    layer.paint(mask, vertical(layer, top, bottom, GOLD_STOPS))


def dark_control(layer: Layer, sdf: Field, top: float, bottom: float, edge: bool = True,
                 highlight: float = 0.35) -> Field:
    """A dark, slightly domed control body: vertical gradient, a thin dark
    edge and a light rim along its upper edge."""
    body = layer.cover(sdf)
    if edge:
        layer.paint(body, CONTROL_EDGE)
        inner = layer.cover(sdf + 0.6)
    else:
        inner = body
    layer.paint(inner, two_tone(layer, top, bottom, CONTROL_TOP, CONTROL_BOTTOM))
    if highlight > 0:
        # A rim of light that fades from the top edge downwards.
        rim = inner * (1.0 - layer.cover(sdf + 1.4, soft=3.0))
        fade = np.clip(1.0 - (layer.Y - top) / max(0.55 * (bottom - top), 1e-9), 0.0, 1.0)
        layer.paint(rim * fade, (150, 150, 165), highlight)
    return inner
