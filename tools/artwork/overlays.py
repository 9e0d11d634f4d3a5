"""The two images that cover the window: the bypass cover and the
information panel."""
import numpy as np
from PIL import Image

from . import brand
from . import geometry as geo
from . import look
from . import shapes as sh
from .lettering import SANS, SANS_BOLD, SANS_LIGHT, measure, text
from .raster import Layer


def bypass_cover_image() -> Image.Image:
    L = Layer((2880, 1920), (0, 0, 720, 480))
    # 80 % near-black: the editor stays visible underneath, clearly asleep.
    L.fill_all((12, 12, 12), 0.8)
    cx = 360.0
    word = text(L, "BYPASSED", SANS_BOLD, 54.0, cx, 214.0, tracking=12.0)
    L.paint(L.blur(word, 6.0), (0, 0, 0), 0.6)
    L.paint(word, look.WHITE)
    rule = sh.rounded_rect(L.X, L.Y, cx - 36.0, 252.0, 72.0, 1.6, 0.8)
    fade = np.clip(1.0 - np.abs(L.X - cx) / 36.0, 0.0, 1.0) ** 0.7
    L.paint(L.cover(rule) * fade, (222, 184, 104))
    line = text(L, "Click anywhere to continue", SANS, 15.0, cx, 281.0, tracking=0.6)
    L.paint(line, look.WHITE)
    # The wordmark exactly where the logo button sits, so it reads undimmed.
    brand.wordmark(L, geo.LOGO_CENTRE[0], geo.LOGO_CENTRE[1])
    return L.image()


def info_panel_image() -> Image.Image:
    _, _, w, h = geo.INFO_PANEL
    L = Layer((1078, 720), (0, 0, w, h))
    X, Y = L.X, L.Y
    panel = sh.rounded_rect(X, Y, 0.0, 0.0, w, h, 10.0)
    L.paint(L.cover(panel), (70, 70, 80))
    inner = sh.rounded_rect(X, Y, 0.7, 0.7, w - 1.4, h - 1.4, 9.3)
    L.paint(L.cover(inner), look.two_tone(L, 0.0, h, (26, 26, 30), (13, 13, 15)))
    # A faint lit edge along the top inside the outline.
    top = L.cover(inner) * (1.0 - L.cover(inner + 1.0, soft=3.0)) * np.clip(1.0 - Y / 30.0, 0, 1)
    L.paint(top, (150, 150, 165), 0.3)

    cx = 0.5 * w
    title = text(L, "THE BRUMMEL", SANS_BOLD, 17.0, cx, 36.0, tracking=6.5)
    L.paint(L.blur(L.shift(title, 0, 1.0), 1.0), (0, 0, 0), 0.8)
    L.paint(title, look.WHITE)
    rule = sh.rounded_rect(X, Y, cx - 30.0, 53.0, 60.0, 1.2, 0.6)
    fade = np.clip(1.0 - np.abs(X - cx) / 30.0, 0.0, 1.0) ** 0.7
    L.paint(L.cover(rule) * fade, (222, 184, 104))
    sub = text(L, "Depth processor", SANS_LIGHT, 10.5, cx, 70.0, tracking=1.6)
    L.paint(sub, (190, 190, 200))

    # Manual: the editor puts its click area at (112, 118, 45, 12) here.
    mx, my, mw, mh = geo.MANUAL_LINK
    mx -= geo.INFO_PANEL[0]
    my -= geo.INFO_PANEL[1]
    mcx, mcy = mx + 0.5 * mw, my + 0.5 * mh - 0.8
    size = 10.5
    link = text(L, "Manual", SANS, size, mcx, mcy, tracking=0.4)
    lw = measure(L, "Manual", SANS, size, tracking=0.4)
    underline = sh.rounded_rect(X, Y, mcx - 0.5 * lw, mcy + 5.6, lw, 0.9, 0.3)
    link = np.maximum(link, L.cover(underline))
    L.paint(link, (236, 206, 140))

    # Bottom left is left free: the editor writes the build's version there (8.5 px
    # DejaVu Sans, (150, 150, 162), left at 14, capitals centred at h - 15).
    scale = 0.62
    ww = measure(L, brand.WORD, SANS, brand.SIZE * scale, tracking=brand.TRACKING * scale)
    brand.wordmark(L, w - 14.0 - 0.5 * ww, h - 15.0, scale=scale, shadow=0.5)
    return L.image()
