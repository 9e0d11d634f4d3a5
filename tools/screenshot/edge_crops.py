"""Compares edges of the window drawn at 200 % with the images the editor holds.

    python3 tools/screenshot/edge_crops.py docs/editor-200.png docs/editor-200-edges.png

At 200 % the held images (half their stored size) are drawn at their own size, so an edge
in the window should rise over as few pixels as in the held image. Prints the 10-90 %
rise of the steepest edges of the Depth knob's ring and of the maker's wordmark, in the
window and in the held image, and writes the two crops side by side, magnified four
times without smoothing (window left, held image right).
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


def rises(row, least):
    """The 10-90 % widths, in pixels, of the edges along a row with at least the given contrast."""
    widths = []
    i = 0
    while i < len(row) - 1:
        j = i
        direction = np.sign(row[i + 1] - row[i])
        if direction == 0:
            i += 1
            continue
        while j < len(row) - 1 and np.sign(row[j + 1] - row[j]) == direction:
            j += 1
        low, high = row[i], row[j]
        if abs(high - low) >= least:
            span = row[i : j + 1]
            t10 = low + 0.1 * (high - low)
            t90 = low + 0.9 * (high - low)
            k = np.arange(len(span), dtype=float)
            order = np.argsort(span * direction)
            x10 = np.interp(t10 * direction, span[order] * direction, k[order])
            x90 = np.interp(t90 * direction, span[order] * direction, k[order])
            widths.append(abs(x90 - x10))
        i = j
    return widths


def edge_widths(lum, least):
    widths = []
    for row in lum:
        widths += rises(row, least)
    return np.array(widths)


def compare(window, place, image, name):
    x, y, w, h = place
    crop = luminance(np.asarray(window.crop((x, y, x + w, y + h)), dtype=float)[..., :3])
    reference = luminance(over_panel(image.resize((w, h), Image.LANCZOS) if image.size != (w, h) else image))
    least = 0.5 * (reference.max() - reference.min())
    a, b = edge_widths(crop, least), edge_widths(reference, least)
    print(f"{name}: {len(a)} strong edges in the window, median 10-90 % rise {np.median(a):.2f} px "
          f"(90th percentile {np.percentile(a, 90):.2f}); held image {len(b)} edges, "
          f"median {np.median(b):.2f} px (90th percentile {np.percentile(b, 90):.2f})")
    return window.crop((x, y, x + w, y + h)).convert("RGB"), Image.fromarray(over_panel(image).astype(np.uint8))


def main():
    window = Image.open(sys.argv[1]).convert("RGB")
    pairs = [compare(window, RING_AT, held("Depth_ring.png"), "Depth ring"),
             compare(window, LOGO_AT, held("QX_logo.png"), "wordmark")]

    # A piece of each: the ring's left edge and the wordmark's first letters, magnified.
    pieces = [(pairs[0], (0, 220, 60, 320)), (pairs[1], (0, 0, 100, 60))]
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
