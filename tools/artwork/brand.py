"""The maker's wordmark, TESSARY in spaced gold capitals, and its two logo
button images. The bypass cover and the information panel reuse the same
drawing so the wordmark is one thing everywhere."""
from PIL import Image

from . import look
from .arrays import Field, Point, Size
from .lettering import SANS, text
from .raster import Layer

WORD = "TESSARY"
SIZE = 15.0
TRACKING = 5.6


def wordmark(L: Layer, cx: float, cy: float, scale: float = 1.0, shadow: float = 0.6, glow: float = 0.0) -> Field:
    m = text(L, WORD, SANS, SIZE * scale, cx, cy, tracking=TRACKING * scale)
    look.gold_text(L, m, shadow=shadow, shadow_blur=0.9 * scale, shadow_dy=0.9 * scale,
                   glow_opacity=glow)
    return m


def _logo(png: Size, design: Point, glow: float) -> Image.Image:
    L = Layer(png, (0, 0) + design)
    cx, cy = 0.5 * design[0], 0.5 * design[1]
    if glow > 0:
        # A wider, warmer halo for pointer-over; the letters stay put.
        m = text(L, WORD, SANS, SIZE, cx, cy, tracking=TRACKING)
        L.paint(L.blur(m, 4.5), (255, 186, 80), 0.55)
    wordmark(L, cx, cy, glow=glow)
    return L.image()


def logo_image() -> Image.Image:
    # Drawn 178 x 30 around (617, 458).
    return _logo((715, 123), (178.0, 30.0), glow=0.0)


def logo_hover_image() -> Image.Image:
    # Drawn 180 x 32 around the same centre.
    return _logo((723, 131), (180.0, 32.0), glow=0.5)
