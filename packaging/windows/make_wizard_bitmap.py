"""Draws the picture of the installer's Welcome and Finish pages (164x314, the size the
NSIS pages take) from the product's own artwork: the middle of the editor's background
with its title, the Depth dial drawn on it where the editor draws it (turned fully up),
and the maker's wordmark below on the panel's colour.

    python3 packaging/windows/make_wizard_bitmap.py OUT.bmp IMAGES_FOLDER
"""
import os
import sys

from PIL import Image

WIDTH, HEIGHT = 164, 314
# In the background's pixels (four to the editor's one): the dial's centre, the editor's
# (360, 238); the strip kept around it, below the window's frame and down past the dial.
DIAL_CENTRE = (1446, 958)
STRIP_HALF_WIDTH, STRIP_TOP, STRIP_BOTTOM = 560, 36, 1600
LOGO_WIDTH, LOGO_BOTTOM_MARGIN = 96, 28


def image(folder, name):
    return Image.open(os.path.join(folder, name)).convert("RGBA")


def centred_on(base, overlay, centre):
    base.alpha_composite(overlay, (centre[0] - overlay.width // 2, centre[1] - overlay.height // 2))


def main(out, folder):
    background = image(folder, "background1.png")
    centred_on(background, image(folder, "Depth_ring.png"), DIAL_CENTRE)
    centred_on(background, image(folder, "Depth_cap.png"), DIAL_CENTRE)
    panel = background.getpixel((DIAL_CENTRE[0], STRIP_BOTTOM + 100))

    x = DIAL_CENTRE[0]
    strip = background.crop((x - STRIP_HALF_WIDTH, STRIP_TOP, x + STRIP_HALF_WIDTH, STRIP_BOTTOM))
    strip = strip.resize((WIDTH, round(strip.height * WIDTH / strip.width)), Image.LANCZOS)

    logo = image(folder, "QX_logo.png")
    logo = logo.resize((LOGO_WIDTH, round(logo.height * LOGO_WIDTH / logo.width)), Image.LANCZOS)

    picture = Image.new("RGBA", (WIDTH, HEIGHT), panel)
    picture.alpha_composite(strip, (0, 0))
    picture.alpha_composite(logo, ((WIDTH - LOGO_WIDTH) // 2, HEIGHT - logo.height - LOGO_BOTTOM_MARGIN))
    picture.convert("RGB").save(out, "BMP")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
