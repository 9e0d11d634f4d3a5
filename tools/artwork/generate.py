"""Draws every image of the editor and writes them as PNG files.

    /usr/bin/python3 -m tools.artwork.generate [--out DIR] [--only NAME ...]

Needs Debian's Python with python3-pil and python3-numpy, and the DejaVu
fonts (fonts-dejavu-core). The output is the same byte for byte on every run.
"""
import argparse
import os
import sys
import time
from typing import Callable, Dict, List, Tuple

from PIL import Image

from . import brand
from . import checks
from . import depth
from . import eq
from . import io_column
from . import overlays
from . import panel
from . import pills
from .arrays import Size

DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "resources", "images")

# File name (the resource name without _png) -> (PNG size the editor expects, painter).
IMAGES: Dict[str, Tuple[Size, Callable[[], Image.Image]]] = {
    "background1": ((2892, 1932), panel.background_image),
    "IO_icon": ((226, 226), io_column.thumb_image),
    "IO_bar": ((16, 1226), io_column.bar_image),
    "IO_link_on": ((146, 196), io_column.link_on_image),
    "IO_link_off": ((130, 180), io_column.link_off_image),
    "Depth_ring": ((1084, 1084), depth.ring_image),
    "Depth_cap": ((825, 825), depth.cap_image),
    "EQ_arc_orange": ((2420, 2372), eq.arc_image),
    "EQ_btn_on": ((290, 290), eq.button_on_image),
    "EQ_btn_off": ((258, 258), eq.button_off_image),
    "bypass1": ((312, 146), pills.bypass_image),
    "bypass_down1": ((220, 54), pills.bypass_down_image),
    "BypassCover1": ((2880, 1920), overlays.bypass_cover_image),
    "presetBtn1": ((312, 146), pills.preset_image),
    "presetBtn_down1": ((220, 54), pills.preset_down_image),
    "InfoBg": ((1078, 720), overlays.info_panel_image),
    "QX_logo": ((715, 123), brand.logo_image),
    "QX_logo_down": ((723, 131), brand.logo_hover_image),
}


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--only", nargs="*", help="file names without .png")
    args = ap.parse_args()

    names = args.only or list(IMAGES)
    unknown = [n for n in names if n not in IMAGES]
    if unknown:
        ap.error("unknown image: " + ", ".join(unknown))
    os.makedirs(args.out, exist_ok=True)
    total = time.time()
    problems: List[str] = []
    for name in names:
        size, painter = IMAGES[name]
        start = time.time()
        img = painter()
        if img.size != size:
            raise SystemExit(f"{name}: drew {img.size}, the editor expects {size}")
        path = os.path.join(args.out, name + ".png")
        # No time stamp or other metadata, so the files only change when
        # the drawing does.
        img.save(path, "PNG", optimize=True)
        if name in checks.CHECKS:
            problems += checks.CHECKS[name](img)
        print(f"{name + '.png':22s} {size[0]:5d} x {size[1]:<5d} {time.time() - start:6.2f} s")
    print(f"{len(names)} images in {time.time() - total:.1f} s -> {os.path.normpath(args.out)}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
