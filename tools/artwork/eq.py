"""The Depth EQ arc and the EQ switch.

The arc image is drawn far larger than the knob (at (-477, -127, 602, 593) in
knob coordinates) and clipped by it, so only its right edge shows. The editor
hides the band above the value with a mask that is exactly the annulus
between radii 259 and 291 around (-181.8, 170), from the value up to the end
angle; with the EQ off the mask starts at 2.079734 rad. So the channel is the
face colour over exactly that annulus and those angles, the orange sits a
hair inside it (no orange fringe survives the mask), and the dark border lies
wholly outside it.
"""
import numpy as np
from PIL import Image

from . import geometry as geo
from . import look
from . import shapes as sh
from .arrays import Field
from .lettering import SANS_BOLD, text
from .raster import Layer

CX, CY = geo.EQ_CENTRE
R_IN, R_OUT = geo.EQ_RADII
TOP = geo.EQ_END                 # upper end of the band (HF)
LIT_BOTTOM = geo.EQ_OFF_ANGLE    # the switched-off mask covers the full width up to here
# ...and, along the channel's two edges only, 0.018 rad further: its rounded
# corners leave thin spurs there. The channel runs past them so they land on
# face colour, which leaves a short empty foot below the orange.
BOTTOM = geo.EQ_OFF_ANGLE + 0.018 + 1.5 / 291.0
BORDER = 7.0
CORNER = 5.0


def _annular(X: Field, Y: Field, r_in: float, r_out: float, a_from: float, a_to: float) -> Field:
    return sh.intersect_exact(sh.ring(X, Y, CX, CY, r_in, r_out),
                              sh.wedge(X, Y, CX, CY, a_from, a_to))


def band_field(X: Field, Y: Field) -> Field:
    """The orange: two pixels inside the area the mask covers, so no
    anti-aliased fringe survives it, with its lower end given the rounded
    corners the mask gives its upper end."""
    mid = 0.5 * (R_IN + R_OUT)
    inset = 2.0  # the mask's anti-aliased edge reaches a pixel past its radius once the image is scaled down
    lo = LIT_BOTTOM - inset / mid
    # Rounded all round, then cut square at the top.
    band = _annular(X, Y, R_IN + inset + CORNER, R_OUT - inset - CORNER, TOP + inset / R_OUT,
                    lo - CORNER / mid) - CORNER
    return np.maximum(band, sh.wedge(X, Y, CX, CY, TOP + inset / R_OUT, lo))


def arc_image() -> Image.Image:
    x, y, w, h = geo.EQ_ARC_DRAWN
    L = Layer((2420, 2372), (x, y, w, h))
    X, Y = L.X, L.Y
    mid = 0.5 * (R_IN + R_OUT)

    # The border: the channel grown by 7 px all round, corners rounded. The
    # angular growth is measured at the band's middle radius.
    grow = BORDER / mid
    outer = _annular(X, Y, R_IN - BORDER + 4.0, R_OUT + BORDER - 4.0, TOP - grow + 4.0 / mid,
                     BOTTOM + grow - 4.0 / mid) - 4.0
    look.drop_shadow(L, outer, blur=2.4, dy=1.8, opacity=0.55)
    look.drop_shadow(L, outer, blur=0.6, dy=0.5, opacity=0.45)
    L.paint(L.cover(outer), look.CONTROL_EDGE)
    body = outer + 0.7
    L.paint(L.cover(body), look.two_tone(L, 20, 320, (48, 48, 55), (26, 26, 30)))
    # Light catches the outer side of the border, the inner side is in shade.
    r = np.hypot(X - CX, Y - CY)
    facing = np.clip((r - (R_OUT + 1.0)) / (BORDER - 2.0), 0.0, 1.0)
    L.paint(L.cover(body) * facing * (r > R_OUT), (120, 120, 134), 0.18)

    # Value ticks on the inner border, beside the captions in the panel.
    for v in (1, 2, 3, 4):
        tick_angle = geo.eq_value_angle(v)
        across = np.abs(sh.beyond_line(X, Y, CX, CY, tick_angle))
        dx, dy = sh.direction(tick_angle)
        t = (X - CX) * dx + (Y - CY) * dy
        tick = np.maximum(across - 0.5, np.maximum((R_IN - 5.8) - t, t - (R_IN - 1.6)))
        L.paint(L.cover(tick), (196, 196, 206), 0.75)

    # The channel, exactly the face colour where the mask can land, with a
    # thin dark seam around it on the border.
    channel = _annular(X, Y, R_IN, R_OUT, TOP, BOTTOM)
    L.paint(L.cover(channel - 0.8), (8, 8, 10), 0.6)
    L.paint(L.cover(channel), look.FACE)

    band = band_field(X, Y)
    a = sh.angle_of(X, Y, CX, CY, 0.0)
    u = (a - TOP) / (BOTTOM - TOP)
    colour = look.ramp(u, look.ORANGE_STOPS)
    wgt = (r - R_IN) / (R_OUT - R_IN)
    shade = 0.86 + 0.14 * np.sin(np.clip(wgt, 0, 1) * np.pi) ** 0.6
    sheen = np.exp(-((wgt - 0.62) / 0.14) ** 2) * 0.09
    colour = np.clip(colour * shade[..., None] + 255.0 * sheen[..., None], 0, 255)
    L.paint(L.cover(band), colour)
    return L.image()


def _button(png: int, design: float, lit: bool) -> Image.Image:
    L = Layer((png, png), (0, 0, design, design))
    X, Y = L.X, L.Y
    c = 0.5 * design
    R = 24.5
    disc = sh.circle(X, Y, c, c, R)
    look.drop_shadow(L, disc, blur=1.9, dy=1.4, opacity=0.75)
    look.dark_control(L, disc, c - R, c + R, highlight=0.45)
    ring = sh.ring(X, Y, c, c, R - 4.6, R - 3.4)
    word = text(L, "EQ", SANS_BOLD, 14.0, c + 0.6, c, tracking=1.2)
    if lit:
        orange = (255, 150, 52)
        look.glow(L, L.cover(ring), 1.6, (255, 120, 30), 0.55)
        L.paint(L.cover(ring), (250, 140, 44), 0.95)
        look.glow(L, word, 2.2, (255, 120, 30), 0.6)
        L.paint(word, orange)
    else:
        L.paint(L.cover(ring), (150, 150, 162), 0.75)
        L.paint(L.blur(L.shift(word, 0, 0.6), 0.5), (0, 0, 0), 0.6)
        L.paint(word, look.WHITE)
    return L.image()


def button_on_image() -> Image.Image:
    # Drawn 72 x 72 centred on the 64 x 64 switch and clipped to it, so the
    # button itself matches the off image and only the glow has more room.
    return _button(290, 72.0, lit=True)


def button_off_image() -> Image.Image:
    return _button(258, 64.0, lit=False)
