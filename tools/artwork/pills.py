"""The Presets and Bypass pills, each in a normal and a pressed state.

The normal image (312 x 146) is the pill with room for its shadow, the
pressed one (220 x 54) is the pill alone; the editor centres both on the same
spot, so the pill is 220 x 54 PNG pixels in both and pressing only drops the
shadow and darkens it. Sizes below are in PNG pixels for that reason and
converted to each layer's design units.
"""
from PIL import Image

from . import look
from . import shapes as sh
from .arrays import Point, Size
from .lettering import SANS, measure, text
from .raster import Layer

PILL = (220.0, 54.0)
TEXT_PX = 31.0


def _pill(L: Layer, pressed: bool) -> Point:
    X, Y = L.X, L.Y
    w, h = PILL[0] / L.sx, PILL[1] / L.sy
    cx = L.X[0, 0] - 0.5 / L.sx + 0.5 * L.w / L.sx
    cy = L.Y[0, 0] - 0.5 / L.sy + 0.5 * L.h / L.sy
    top, bottom = cy - 0.5 * h, cy + 0.5 * h
    pill = sh.rounded_rect(X, Y, cx - 0.5 * w, top, w, h, 0.5 * h)
    if not pressed:
        look.drop_shadow(L, pill, blur=2.6, dy=1.6, opacity=0.75)
        look.drop_shadow(L, pill, blur=0.6, dy=0.5, opacity=0.5)
        look.dark_control(L, pill, top, bottom, highlight=0.5)
    else:
        L.paint(L.cover(pill), look.CONTROL_EDGE)
        inner = sh.rounded_rect(X, Y, cx - 0.5 * w + 0.5, top + 0.5, w - 1.0, h - 1.0, 0.5 * h - 0.5)
        L.paint(L.cover(inner), look.two_tone(L, top, bottom, (30, 30, 35), (42, 42, 48)))
        # Pressed in: shade from the upper edge.
        shade = L.cover(inner) * (1.0 - L.cover(sh.rounded_rect(
            X, Y, cx - 0.5 * w + 1.0, top + 2.0, w - 2.0, h - 2.5, 0.5 * h - 1.5), soft=6.0))
        L.paint(shade, (0, 0, 0), 0.45)
    return cx, cy


def _caption(L: Layer, cx: float, cy: float, word: str, triangle: bool, pressed: bool) -> None:
    size = TEXT_PX / L.sy
    colour = (200, 200, 208) if pressed else look.TEXT
    gap, tri_w, tri_h = 3.2, 5.0, 2.9
    width = measure(L, word, SANS, size, tracking=0.35)
    total = width + (gap + tri_w if triangle else 0.0)
    left = cx - 0.5 * total
    t = text(L, word, SANS, size, left, cy, tracking=0.35, align="left")
    if triangle:
        tx = left + width + gap
        tri = sh.polygon(L.X, L.Y, [(tx, cy - 0.5 * tri_h), (tx + tri_w, cy - 0.5 * tri_h),
                                    (tx + 0.5 * tri_w, cy + 0.5 * tri_h)]) - 0.15
        t = t + L.cover(tri)
    L.paint(L.blur(L.shift(t, 0, 0.5), 0.4), (0, 0, 0), 0.6)
    L.paint(t, colour)


def _image(png: Size, design: Point, word: str, triangle: bool, pressed: bool) -> Image.Image:
    L = Layer(png, (0, 0) + design)
    cx, cy = _pill(L, pressed)
    _caption(L, cx, cy, word, triangle, pressed)
    return L.image()


def bypass_image() -> Image.Image:
    return _image((312, 146), (78.0, 36.0), "Bypass", False, False)


def bypass_down_image() -> Image.Image:
    return _image((220, 54), (55.0, 13.0), "Bypass", False, True)


def preset_image() -> Image.Image:
    return _image((312, 146), (78.0, 36.0), "Presets", True, False)


def preset_down_image() -> Image.Image:
    return _image((220, 54), (55.0, 13.0), "Presets", True, True)
