"""Signed distance fields (negative inside) over design coordinates.

Angles follow the convention of the editor's drawing code: radians, clockwise
from twelve o'clock, so a point at angle a and radius r around (cx, cy) is
(cx + r sin a, cy - r cos a). Keeping the artwork in the same convention means
the numbers below can be compared one to one with the code that draws over it.
"""
from typing import Sequence

import numpy as np

from .arrays import Field, Point


def circle(X: Field, Y: Field, cx: float, cy: float, r: float) -> Field:
    return np.hypot(X - cx, Y - cy) - r


def ring(X: Field, Y: Field, cx: float, cy: float, r_in: float, r_out: float) -> Field:
    d = np.hypot(X - cx, Y - cy)
    return np.maximum(r_in - d, d - r_out)


def rounded_rect(X: Field, Y: Field, x: float, y: float, w: float, h: float, r: float) -> Field:
    r = min(r, 0.5 * w, 0.5 * h)
    cx, cy = x + 0.5 * w, y + 0.5 * h
    qx = np.abs(X - cx) - (0.5 * w - r)
    qy = np.abs(Y - cy) - (0.5 * h - r)
    outside = np.hypot(np.maximum(qx, 0.0), np.maximum(qy, 0.0))
    inside = np.minimum(np.maximum(qx, qy), 0.0)
    return outside + inside - r


def polygon(X: Field, Y: Field, points: Sequence[Point]) -> Field:
    """Exact distance to a simple polygon given as [(x, y), ...]."""
    pts = np.asarray(points, np.float64)
    d2 = np.full(X.shape, np.inf)
    inside = np.zeros(X.shape, bool)
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        wx, wy = X - ax, Y - ay
        t = np.clip((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0, 1.0)
        d2 = np.minimum(d2, (wx - ex * t) ** 2 + (wy - ey * t) ** 2)
        # Even-odd crossing test for the sign.
        cond = (ay > Y) != (by > Y)
        xint = ax + (Y - ay) * ex / np.where(ey == 0, 1e-12, ey)
        inside ^= cond & (X < xint)
    d = np.sqrt(d2)
    return np.where(inside, -d, d)


def union(*fields: Field) -> Field:
    out = fields[0]
    for f in fields[1:]:
        out = np.minimum(out, f)
    return out


def intersect(*fields: Field) -> Field:
    out = fields[0]
    for f in fields[1:]:
        out = np.maximum(out, f)
    return out


def intersect_exact(a: Field, b: Field) -> Field:
    """Intersection whose outside distance is right at the corners too, so
    that growing it by r (field - r) rounds the corners with radius r.
    Exact where the two edges meet at right angles."""
    outside = np.hypot(np.maximum(a, 0.0), np.maximum(b, 0.0))
    return outside + np.minimum(np.maximum(a, b), 0.0)


# --- angles ---------------------------------------------------------------

def direction(a: float) -> Point:
    """Unit vector pointing at angle a."""
    return np.sin(a), -np.cos(a)


def clockwise_normal(a: float) -> Point:
    """Unit vector at right angles to direction(a), towards larger angles."""
    return np.cos(a), np.sin(a)


def angle_of(X: Field, Y: Field, cx: float, cy: float, start: float) -> Field:
    """Angle of each point, unwrapped into [start - 0.5, start + 2 pi - 0.5)."""
    a = np.arctan2(X - cx, -(Y - cy))
    return start - 0.5 + np.mod(a - (start - 0.5), 2.0 * np.pi)


def beyond_line(X: Field, Y: Field, cx: float, cy: float, a: float) -> Field:
    """Signed distance from the line through the centre at angle a;
    positive on its clockwise side."""
    nx, ny = clockwise_normal(a)
    return (X - cx) * nx + (Y - cy) * ny


def wedge(X: Field, Y: Field, cx: float, cy: float, a_from: float, a_to: float) -> Field:
    """Points swept clockwise from a_from to a_to (a span below pi)."""
    return np.maximum(-beyond_line(X, Y, cx, cy, a_from),
                      beyond_line(X, Y, cx, cy, a_to))


def sector(X: Field, Y: Field, cx: float, cy: float, a_from: float, a_to: float) -> Field:
    """Like wedge, for any span below two pi: the complement of the gap."""
    span = a_to - a_from
    if span <= np.pi:
        return wedge(X, Y, cx, cy, a_from, a_to)
    return -wedge(X, Y, cx, cy, a_to, a_from + 2.0 * np.pi)


def end_cap(X: Field, Y: Field, cx: float, cy: float, a: float, r_in: float, r_out: float, length: float,
            clockwise: bool) -> Field:
    """A rounded end stuck on the band end at angle a.

    In the frame of the end line (t along the ray, s across it) it is a
    rounded rectangle reaching `length` past the line, with corners of radius
    `length` sitting on the line, the same shape the editor's value masks
    give a band's moving end.
    """
    dx, dy = direction(a)
    nx, ny = clockwise_normal(a)
    t = (X - cx) * dx + (Y - cy) * dy
    s = (X - cx) * nx + (Y - cy) * ny
    if not clockwise:
        s = -s
    return rounded_rect(t, s, r_in, -length, r_out - r_in, 2.0 * length, length)
