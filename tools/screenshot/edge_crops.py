"""Compares edges of the window drawn at 200 % with the images the editor holds.

    python3 tools/screenshot/edge_crops.py docs/editor-200.png docs/editor-200-edges.png

At 200 % the held images (half their stored size) are drawn at their own size, so an edge
in the window should be as steep as in the held image. Prints, for the left edge of the
Depth knob's ring and the first letters of the maker's wordmark, the steepest step
between neighbouring pixels (90th percentile over the rows) in the window and in the held image
(over the panel colour) and their mean difference, and writes the two pieces side by side, magnified four times
without smoothing (window left, held image right).
"""

import sys

import numpy as np
from PIL import Image

IMAGES = "resources/images/"
PANEL = np.array([60, 60, 67], dtype=float)

# Where each image is drawn at 200 % (x, y, width, height), from the editor's layout.
RING_AT = (449, 205, 542, 542)
LOGO_AT = (1056, 886, 356, 60)


def held(name):
    """The image as the editor holds it up to 200 %: half its stored size."""
    image = Image.open(IMAGES + name).convert("RGBA")
    return image.resize((image.width // 2, image.height // 2), Image.LANCZOS)


def over_panel(image):
    rgba = np.asarray(image, dtype=float)
    alpha = rgba[..., 3:4] / 255.0
    return rgba[..., :3] * alpha + PANEL * (1.0 - alpha)


def luminance(rgb):
    return rgb @ np.array([0.2126, 0.7152, 0.0722])


def steepest_steps(lum):
    """Per row, the largest change between neighbouring pixels: how sharp its edges are."""
    return np.abs(np.diff(lum, axis=1)).max(axis=1)


def compare(window, place, image, box, name):
    """Edges and difference within one box of an image, drawn and held."""
    x, y, w, h = place
    drawn = window.crop((x, y, x + w, y + h)).convert("RGB")
    held_rgb = over_panel(image.resize((w, h), Image.LANCZOS) if image.size != (w, h) else image)
    left, top, right, bottom = box
    a = luminance(np.asarray(drawn, dtype=float)[top:bottom, left:right])
    b = luminance(held_rgb[top:bottom, left:right])
    sa, sb = steepest_steps(a), steepest_steps(b)
    print(f"{name}: steepest step between neighbouring pixels, 90th percentile over the rows {np.percentile(sa, 90):.1f} of 255 "
          f"in the window, {np.percentile(sb, 90):.1f} in the held image; mean difference {np.mean(np.abs(a - b)):.2f} of 255")
    return drawn, Image.fromarray(held_rgb.astype(np.uint8))


def main():
    window = Image.open(sys.argv[1]).convert("RGB")
    # The ring's left edge and the wordmark's first letters, in the drawn image's pixels.
    ring_box, logo_box = (0, 220, 60, 320), (0, 0, 100, 60)
    pieces = [(compare(window, RING_AT, held("Depth_ring.png"), ring_box, "Depth ring"), ring_box),
              (compare(window, LOGO_AT, held("QX_logo.png"), logo_box, "wordmark"), logo_box)]

    zoom = 4
    rows = []
    for (drawn, reference), box in pieces:
        a = drawn.crop(box).resize(((box[2] - box[0]) * zoom, (box[3] - box[1]) * zoom), Image.NEAREST)
        b = reference.crop(box).resize(a.size, Image.NEAREST)
        row = Image.new("RGB", (a.width * 2 + 8, a.height), (255, 255, 255))
        row.paste(a, (0, 0))
        row.paste(b, (a.width + 8, 0))
        rows.append(row)
    out = Image.new("RGB", (max(r.width for r in rows), sum(r.height for r in rows) + 8), (255, 255, 255))
    top = 0
    for r in rows:
        out.paste(r, (0, top))
        top += r.height + 8
    out.save(sys.argv[2])
    print("wrote", sys.argv[2])


if __name__ == "__main__":
    main()
