"""A float RGBA layer that shapes are painted into, and the blur they share.

Every image is designed in on-screen pixels (the units the editor code uses)
and rasterised straight at the PNG's own size. A few PNGs are not an exact
multiple of their on-screen size, so a layer keeps a separate x and y scale and
hands out the design coordinates of every pixel centre; shapes are then just
signed distance fields over those coordinates, which gives exact anti-aliasing
at any scale without supersampling.
"""
from typing import Optional, Tuple

import numpy as np
from PIL import Image

from .arrays import Coverage, Field, Paint, Rect, Size


class Layer:
    """Premultiplied RGBA in 0..1 over a design-space rectangle.

    png_size: (width, height) in PNG pixels.
    design: (x, y, width, height) of the area the PNG covers, in on-screen units.
    """

    def __init__(self, png_size: Size, design: Rect) -> None:
        self.w, self.h = png_size
        x0, y0, dw, dh = design
        self.sx = self.w / dw
        self.sy = self.h / dh
        xs = x0 + (np.arange(self.w) + 0.5) / self.sx
        ys = y0 + (np.arange(self.h) + 0.5) / self.sy
        self.X, self.Y = np.meshgrid(xs, ys)
        # One design unit is this many PNG pixels, for widths of edges and blurs.
        self.scale = 0.5 * (self.sx + self.sy)
        self.rgb = np.zeros((self.h, self.w, 3), np.float64)
        self.a = np.zeros((self.h, self.w), np.float64)

    # --- masks -----------------------------------------------------------

    def cover(self, sdf: Field, soft: float = 1.0) -> Field:
        """Coverage of the region sdf < 0, with a one-pixel anti-aliased edge.

        soft widens the edge (in PNG pixels); 1 is a crisp edge.
        """
        return np.clip(0.5 - sdf * self.scale / soft, 0.0, 1.0)

    def blur(self, mask: Field, sigma: float) -> Field:
        """Gaussian blur, sigma in design units."""
        return gaussian(mask, sigma * self.scale)

    def shift(self, mask: Field, dx: float, dy: float) -> Field:
        """Moves a mask by (dx, dy) design units, rounded to whole PNG pixels."""
        return shift(mask, int(round(dx * self.sx)), int(round(dy * self.sy)))

    # --- painting --------------------------------------------------------

    def paint(self, mask: Coverage, colour: Paint, opacity: Coverage = 1.0) -> None:
        """Source-over of colour (RGB 0..255 tuple or (h, w, 3) array) through mask."""
        src_a = np.clip(mask * opacity, 0.0, 1.0)
        if np.ndim(src_a) == 0:
            src_a = np.full((self.h, self.w), float(src_a))
        box = _bbox(src_a)
        if box is None:
            return
        col = np.asarray(colour, np.float64) / 255.0
        if col.ndim == 1:
            col = col[None, None, :]
        else:
            col = col[box]
        a = src_a[box]
        inv = 1.0 - a
        self.rgb[box] = col * a[..., None] + self.rgb[box] * inv[..., None]
        self.a[box] = a + self.a[box] * inv

    def fill_all(self, colour: Paint, opacity: float = 1.0) -> None:
        self.paint(np.ones((self.h, self.w)), colour, opacity)

    def image(self) -> Image.Image:
        a = self.a
        safe = np.where(a > 1e-9, a, 1.0)
        rgb = np.where(a[..., None] > 1e-9, self.rgb / safe[..., None], 0.0)
        out = np.dstack([rgb, a[..., None]])
        out = np.clip(np.floor(out * 255.0 + 0.5), 0, 255).astype(np.uint8)
        return Image.fromarray(out, "RGBA")


def gaussian(mask: Field, sigma_px: float) -> Field:
    """Separable Gaussian blur in PNG pixels; outside the canvas counts as zero."""
    if sigma_px <= 0:
        return mask
    r = int(np.ceil(3.5 * sigma_px))
    # Blur only the part that has something in it, plus the kernel's reach.
    box = _bbox(mask)
    if box is None:
        return np.zeros_like(mask)
    (y0, y1), (x0, x1) = [(b.start, b.stop) for b in box]
    y0, x0 = max(y0 - r, 0), max(x0 - r, 0)
    y1, x1 = min(y1 + r, mask.shape[0]), min(x1 + r, mask.shape[1])
    result = np.zeros_like(mask)
    result[y0:y1, x0:x1] = _gaussian_full(mask[y0:y1, x0:x1], sigma_px, r)
    return result


def _gaussian_full(mask: Field, sigma_px: float, r: int) -> Field:
    t = np.arange(-r, r + 1, dtype=np.float64)
    k = np.exp(-0.5 * (t / sigma_px) ** 2)
    k /= k.sum()
    out = mask
    for axis in (0, 1):
        n = out.shape[axis]
        nfft = _fast_len(n + 2 * r + 1)
        spec = np.fft.rfft(out, nfft, axis=axis)
        kspec = np.fft.rfft(k, nfft)
        shape = [1, 1]
        shape[axis] = kspec.shape[0]
        full = np.fft.irfft(spec * kspec.reshape(shape), nfft, axis=axis)
        out = np.take(full, np.arange(r, r + n), axis=axis)
    # FFT round-off leaves tiny negative values in empty areas.
    return np.clip(out, 0.0, None)


def _bbox(mask: Field) -> Optional[Tuple[slice, slice]]:
    """Slices of the smallest box holding every non-zero value, or None."""
    rows = np.flatnonzero(mask.any(axis=1))
    if len(rows) == 0:
        return None
    cols = np.flatnonzero(mask.any(axis=0))
    return slice(rows[0], rows[-1] + 1), slice(cols[0], cols[-1] + 1)


def shift(mask: Field, dx: int, dy: int) -> Field:
    out = np.zeros_like(mask)
    h, w = mask.shape
    if abs(dx) >= w or abs(dy) >= h:
        return out
    ys = slice(max(dy, 0), h + min(dy, 0))
    xs = slice(max(dx, 0), w + min(dx, 0))
    ys0 = slice(max(-dy, 0), h + min(-dy, 0))
    xs0 = slice(max(-dx, 0), w + min(-dx, 0))
    out[ys, xs] = mask[ys0, xs0]
    return out


def _fast_len(n: int) -> int:
    # Sizes with only small prime factors keep numpy's FFT fast.
    best = 1 << (n - 1).bit_length()
    for p2 in (1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096):
        for p3 in (1, 3, 9, 27, 81, 243):
            for p5 in (1, 5, 25, 125, 625):
                m = p2 * p3 * p5
                if n <= m < best:
                    best = m
    return best
