"""The Depth knob: the ring with its orange band, and the cap with DEPTH.

The editor draws the ring, covers the band from the value to its end with a
slice in the face colour (outer radius 126.75, running to the centre), then
draws the cap over the middle. So everything the slice can reach and the cap
does not hide must be the face colour, or the slice would show as a patch:
the band lies in a face-coloured groove that is a little longer and wider
than the slice can ever be, and only outside that groove is the disc dark.
"""
import numpy as np
from PIL import Image

from . import geometry as geo
from . import look
from . import shapes as sh
from .arrays import Field
from .lettering import SANS_BOLD, text
from .raster import Layer

CX = CY = 135.5
BAND_IN, BAND_OUT = geo.DEPTH_BAND
DISC_R = 132.5
GROOVE_IN, GROOVE_OUT = 86.0, 128.0
GROOVE_MARGIN = 5.5
# The band starts this far before the travel's start, with the rounded shape
# the value slice gives the moving end, so at the minimum a short lit stub
# is left. At the far end the band stops on the end angle itself, rounded
# inside it: the slice never covers anything past the end angle.
END_LENGTH = 5.0


def band_field(X: Field, Y: Field) -> Field:
    ring = sh.ring(X, Y, CX, CY, BAND_IN, BAND_OUT)
    body = sh.intersect(ring, sh.sector(X, Y, CX, CY, geo.DEPTH_START, geo.DEPTH_END))
    start = sh.end_cap(X, Y, CX, CY, geo.DEPTH_START, BAND_IN, BAND_OUT, END_LENGTH, clockwise=False)
    # Round the far end's corners: in the frame of the end line, a rounded
    # rectangle that stops on the line, applied only near that end.
    dx, dy = sh.direction(geo.DEPTH_END)
    nx, ny = sh.clockwise_normal(geo.DEPTH_END)
    t = (X - CX) * dx + (Y - CY) * dy
    s = (X - CX) * nx + (Y - CY) * ny
    # It stops a pixel short of the line so that no anti-aliased
    # fringe is left beside the slice's edge when the knob is at its minimum.
    rounded = sh.rounded_rect(t, s, BAND_IN, -2.0 * END_LENGTH - 1.0, BAND_OUT - BAND_IN,
                              2.0 * END_LENGTH, END_LENGTH)
    # Only within a few pixels of the line, where the band is as good as
    # straight; elsewhere the straight frame would clip the curved band.
    a = sh.angle_of(X, Y, CX, CY, geo.DEPTH_START - 0.3)
    near_end = (a > geo.DEPTH_END - 0.4) & (s > -1.5 * END_LENGTH)
    body = np.where(near_end, np.maximum(body, rounded), body)
    return sh.union(body, start)


def groove_field(X: Field, Y: Field) -> Field:
    ring = sh.ring(X, Y, CX, CY, GROOVE_IN, GROOVE_OUT)
    body = sh.intersect(ring, sh.sector(X, Y, CX, CY, geo.DEPTH_START, geo.DEPTH_END))

    def end(a: float, reach: float, clockwise: bool) -> Field:
        # A rounded rectangle in the frame of the end line, reaching `reach`
        # past it with 5.5 px corners: at the far end that still
        # covers the rounded end the slice has at the knob's maximum
        # (radius 126.75 on the line, 5 px past it at 121.75), and it keeps
        # the groove's ends parallel to the band's.
        dx, dy = sh.direction(a)
        nx, ny = sh.clockwise_normal(a)
        t = (X - CX) * dx + (Y - CY) * dy
        s = (X - CX) * nx + (Y - CY) * ny
        if not clockwise:
            s = -s
        return sh.rounded_rect(t, s, GROOVE_IN, -6.0, GROOVE_OUT - GROOVE_IN, 6.0 + reach,
                               GROOVE_MARGIN)

    return sh.union(body, end(geo.DEPTH_START, END_LENGTH + GROOVE_MARGIN, False),
                    end(geo.DEPTH_END, GROOVE_MARGIN, True))


def ring_image() -> Image.Image:
    L = Layer((1084, 1084), (0, 0, 271, 271))
    X, Y = L.X, L.Y
    disc = sh.circle(X, Y, CX, CY, DISC_R)

    look.drop_shadow(L, disc, blur=1.2, dy=1.0, opacity=0.55)
    # The disc: dark, a touch lighter at the top, with a fine lit rim.
    L.paint(L.cover(disc), look.CONTROL_EDGE)
    inner = sh.circle(X, Y, CX, CY, DISC_R - 0.8)
    L.paint(L.cover(inner), look.two_tone(L, CY - DISC_R, CY + DISC_R, (42, 42, 48), (25, 25, 29)))
    rim = L.cover(inner) * (1.0 - L.cover(sh.circle(X, Y, CX, CY, DISC_R - 2.0), soft=3.0))
    top_fade = np.clip((CY - Y) / DISC_R, 0.0, 1.0)
    L.paint(rim * top_fade, (140, 140, 156), 0.45)

    # Scale ticks on the rim, outside anything the value slice can touch.
    for k in range(11):
        tick_angle = geo.DEPTH_START + k / 10.0 * (geo.DEPTH_END - geo.DEPTH_START)
        along = sh.beyond_line(X, Y, CX, CY, tick_angle)
        dx, dy = sh.direction(tick_angle)
        t = (X - CX) * dx + (Y - CY) * dy
        major = k in (0, 5, 10)
        half = 0.55 if major else 0.4
        tick = np.maximum(np.abs(along) - half, np.maximum(129.6 - t, t - (131.9 if major else 131.2)))
        L.paint(L.cover(tick), (200, 170, 110) if major else (150, 150, 162), 0.9 if major else 0.6)

    # The groove, exactly the face colour, with a hairline of shade on the
    # disc side of its outer edge (the slice stops short of it).
    groove = groove_field(X, Y)
    lip = L.cover(groove - 0.9) * (1.0 - L.cover(groove))
    L.paint(lip, (10, 10, 12), 0.55)
    L.paint(L.cover(groove), look.FACE)

    band = band_field(X, Y)
    r = np.hypot(X - CX, Y - CY)
    a = sh.angle_of(X, Y, CX, CY, geo.DEPTH_START - 0.15)
    u = (a - (geo.DEPTH_START - 0.05)) / (geo.DEPTH_END - geo.DEPTH_START + 0.1)
    colour = look.ramp(u, look.ORANGE_STOPS)
    # Rounded across its width: a little darker at both edges, a soft sheen
    # just outside the middle.
    w = (r - BAND_IN) / (BAND_OUT - BAND_IN)
    shade = 0.86 + 0.14 * np.sin(np.clip(w, 0, 1) * np.pi) ** 0.6
    sheen = np.exp(-((w - 0.68) / 0.12) ** 2) * 0.10
    colour = np.clip(colour * shade[..., None] + 255.0 * sheen[..., None], 0, 255)
    L.paint(L.cover(band), colour)
    return L.image()


def cap_image() -> Image.Image:
    size = 204.0
    L = Layer((825, 825), (0, 0, size, size))
    X, Y = L.X, L.Y
    c = 0.5 * size
    R = 95.0
    disc = sh.circle(X, Y, c, c, R)

    look.drop_shadow(L, disc, blur=2.2, dy=1.6, opacity=0.75)
    look.drop_shadow(L, disc, blur=0.7, dy=0.4, opacity=0.5)
    # Bevel: a metal rim lit from above, darker towards the bottom.
    L.paint(L.cover(disc), look.CONTROL_EDGE)
    bevel = sh.circle(X, Y, c, c, R - 0.6)
    L.paint(L.cover(bevel), look.two_tone(L, c - R, c + R, (92, 92, 104), (20, 20, 24)))
    face_r = R - 4.0
    face = sh.circle(X, Y, c, c, face_r)
    L.paint(L.cover(face, soft=1.5), look.two_tone(L, c - face_r, c + face_r, (30, 30, 35), (48, 48, 55)))
    inner = sh.circle(X, Y, c, c, face_r - 1.2)
    r = np.hypot(X - c, Y - c)
    ang = np.arctan2(X - c, -(Y - c))
    base = look.two_tone(L, c - face_r, c + face_r, (50, 50, 57), (34, 34, 39))
    # Machined face: a faint conical sheen and fine concentric turning marks.
    sheen = 7.0 * np.cos(2.0 * (ang - 0.5)) * np.clip(r / face_r, 0, 1) ** 1.5
    turning = 1.6 * np.sin(r * 2.0 * np.pi / 1.1) * np.clip((r - 8.0) / 30.0, 0, 1)
    base = np.clip(base + (sheen + turning)[..., None], 0, 255)
    L.paint(L.cover(inner), base)
    # Soft inner shade along the top of the face, as if set slightly in.
    top_shade = L.cover(inner) * (1.0 - L.cover(sh.circle(X, Y, c, c + 2.5, face_r - 3.5), soft=10.0))
    L.paint(top_shade, (0, 0, 0), 0.35)

    cap_text = text(L, "DEPTH", SANS_BOLD, 13.0, c, c - 36.0, tracking=4.2)
    L.paint(L.blur(L.shift(cap_text, 0, 0.8), 0.7), (0, 0, 0), 0.7)
    L.paint(cap_text, look.WHITE)
    # A short orange rule under the caption ties the cap to the ring.
    rule = sh.rounded_rect(X, Y, c - 9.0, c - 24.5, 18.0, 1.6, 0.8)
    L.paint(L.cover(rule), (240, 130, 40), 0.95)
    return L.image()
