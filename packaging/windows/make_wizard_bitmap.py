"""Draws the picture of the installer's Welcome and Finish pages (164x314, the size the
NSIS pages take) from the product's own artwork: the middle of the editor's background,
its title and depth dial.

    python3 packaging/windows/make_wizard_bitmap.py OUT.bmp BACKGROUND.png
"""
import sys

from PIL import Image

WIDTH, HEIGHT = 164, 314


def main(out, background_path):
    background = Image.open(background_path).convert("RGB")
    # The background scaled to the page's height, its middle strip kept.
    scale = HEIGHT / background.height
    background = background.resize((max(WIDTH, round(background.width * scale)), HEIGHT), Image.LANCZOS)
    left = (background.width - WIDTH) // 2
    picture = background.crop((left, 0, left + WIDTH, HEIGHT))
    picture.save(out, "BMP")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
