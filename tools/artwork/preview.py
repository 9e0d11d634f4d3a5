"""Composes a mock-up of the editor window from the generated images.

    /usr/bin/python3 -m tools.artwork.preview [--zoom Z] [--out FILE] [state options]

It follows the editor's drawing: each PNG halved once when loaded and
stretched into its rectangle when drawn, the Depth slice, the Depth EQ mask
and the level-bar masks built as the editor builds its paths and filled in
the face colour. So a mask that shows up as a patch here will show up in the
plug-in too. --zoom 2 draws as a HiDPI screen would.
"""
import argparse
import math
import os
from typing import Dict, List, Optional, Sequence

from PIL import Image, ImageDraw, ImageFont

from . import geometry as geo
from . import look
from .arrays import Colour, Point, Rect

IMAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "images")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
MASK_SUPERSAMPLE = 4


class Window:
    def __init__(self, zoom: int, images: str) -> None:
        self.z = zoom
        self.images = images
        self.canvas = Image.new("RGBA", (720 * zoom, 480 * zoom), look.FACE + (255,))
        self._cache: Dict[str, Image.Image] = {}

    def held(self, name: str) -> Image.Image:
        # The editor keeps every image at half its PNG size.
        if name not in self._cache:
            img = Image.open(os.path.join(self.images, name + ".png")).convert("RGBA")
            self._cache[name] = img.resize((img.width // 2, img.height // 2), Image.LANCZOS)
        return self._cache[name]

    def _composite(self, layer: Image.Image, clip: Optional[Rect]) -> None:
        if clip is not None:
            cx, cy, cw, ch = [int(round(v * self.z)) for v in clip]
            keep = Image.new("L", layer.size, 0)
            keep.paste(255, (cx, cy, cx + cw, cy + ch))
            alpha = Image.composite(layer.getchannel("A"), keep, keep)
            layer.putalpha(alpha)
        self.canvas = Image.alpha_composite(self.canvas, layer)

    def draw(self, name: str, rect: Rect, clip: Optional[Rect] = None) -> None:
        x, y, w, h = rect
        z = self.z
        img = self.held(name).resize((max(1, int(w * z)), max(1, int(h * z))), Image.LANCZOS)
        layer = Image.new("RGBA", self.canvas.size, (0, 0, 0, 0))
        layer.paste(img, (int(x * z), int(y * z)))
        self._composite(layer, clip)

    def draw_centred(self, name: str, box: Rect, clip: Optional[Rect] = None) -> None:
        """Draws a held image at a quarter of its PNG size centred in box,
        with the integer halvings of the editor's button code."""
        bx, by, bw, bh = box
        img = self.held(name)
        w, h = img.width // 2, img.height // 2
        self.draw(name, (bx + bw // 2 - w // 2, by + bh // 2 - h // 2, w, h), clip)

    def fill_path(self, points: Sequence[Point], colour: Colour, clip: Optional[Rect] = None) -> None:
        s = self.z * MASK_SUPERSAMPLE
        m = Image.new("L", (self.canvas.width * MASK_SUPERSAMPLE, self.canvas.height * MASK_SUPERSAMPLE), 0)
        ImageDraw.Draw(m).polygon([(px * s, py * s) for px, py in points], fill=255)
        m = m.resize(self.canvas.size, Image.BOX)
        layer = Image.new("RGBA", self.canvas.size, colour + (255,))
        layer.putalpha(m)
        self._composite(layer, clip)

    def text(self, s: str, rect: Rect, colour: Colour, height: float) -> None:
        x, y, w, h = rect
        z = self.z
        font = ImageFont.truetype(FONT, int(round(height * z)))
        layer = Image.new("RGBA", self.canvas.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).text(((x + w / 2) * z, (y + h / 2) * z), s, font=font,
                                   fill=colour + (255,), anchor="mm")
        self._composite(layer, rect)


class Path:
    """Just enough of the framework's path to rebuild the editor's masks."""

    def __init__(self) -> None:
        self.pts: List[Point] = []

    def start(self, x: float, y: float) -> None:
        self.pts.append((x, y))

    def line(self, x: float, y: float) -> None:
        self.pts.append((x, y))

    def arc(self, cx: float, cy: float, r: float, a_from: float, a_to: float, steps: int = 48) -> None:
        for i in range(steps + 1):
            a = a_from + (a_to - a_from) * i / steps
            self.pts.append((cx + r * math.sin(a), cy - r * math.cos(a)))

    def shifted(self, dx: float, dy: float) -> List[Point]:
        return [(x + dx, y + dy) for x, y in self.pts]


def bar_mask(x: float, y: float, h: float) -> Path:
    p = Path()
    p.arc(x + 2, y + 1, 2, -math.pi / 2, math.pi / 2)
    p.line(x + 4, y + h)
    p.arc(x + 2, y + h, 2, math.pi / 2, -math.pi / 2)
    return p


def depth_slice(angle: float) -> Path:
    c = 135.5
    p = Path()
    p.start(c, c)
    p.arc(c, c, 126.75, geo.DEPTH_END, angle, steps=160)
    a = angle - 1.5708
    r = 5.0
    p.arc(math.cos(a) * 121.75 + c, math.sin(a) * 121.75 + c, r, angle, angle + 1.5708)
    p.line(math.cos(a + 0.05) * 103.25 + c, math.sin(a + 0.05) * 103.25 + c)
    p.arc(math.cos(a) * 103.25 + c, math.sin(a) * 103.25 + c, r, angle + 1.5708, angle + 3.1416)
    return p


def eq_mask(theta: float) -> Path:
    cx, cy = geo.EQ_CENTRE

    def P(r: float, a: float) -> Point:
        return math.cos(a - 1.5708) * r + cx, math.sin(a - 1.5708) * r + cy

    end = geo.EQ_END
    t2 = theta + 0.018
    p = Path()
    p.start(*P(259, end))
    p.arc(cx, cy, 291, end, t2, steps=120)
    p.arc(*P(286, t2), 5, t2, t2 - 1.5708)
    p.line(*P(265, theta))
    p.arc(*P(265, t2), 5, t2 - 1.5708, theta - 3.1416 + 0.018)
    p.arc(cx, cy, 259, t2, end, steps=120)
    return p


def compose(args: argparse.Namespace) -> Image.Image:
    w = Window(args.zoom, args.images)
    face = look.FACE
    w.draw("background1", (0, 0, 720, 480))

    # Presets pill.
    w.draw_centred("presetBtn_down1" if args.preset_down else "presetBtn1", (66, 23, 84, 44))

    # Input/output column.
    sx, sy = geo.IO_SEGMENT[:2]
    for x in geo.BAR_X:
        w.draw("IO_bar", (x, geo.BAR_TOP, 4, geo.BAR_HEIGHT))
    for (x, level) in zip((26, 32, 103, 109), args.levels):
        h = level * -309.0 / 60.0
        w.fill_path(bar_mask(x, 40, h).shifted(sx, sy), face)
    for slider, value in ((geo.INPUT_SLIDER, args.input), (geo.OUTPUT_SLIDER, args.output)):
        x, y, sw, sh_ = slider
        H = sh_ - 50.0
        top = int(((-5.0) - H) * (value + 20.0) / 40.0 + H)
        left = sw // 2 - 28
        w.draw("IO_icon", (x + left, y + top, 56, 56), clip=slider)
        w.text(f"{value:.1f}", (x + left, y + top, 56, 56), (255, 255, 255), 13)
    w.draw_centred("IO_link_on" if args.link else "IO_link_off", geo.LINK_BUTTON, clip=geo.LINK_BUTTON)

    # Depth knob.
    dx, dy = geo.DEPTH_SLIDER[:2]
    p = (args.depth + 15.0) / 30.0
    angle = (geo.DEPTH_END - geo.DEPTH_START) * p + geo.DEPTH_START
    w.draw("Depth_ring", (dx, dy, 271, 271))
    w.fill_path(depth_slice(angle).shifted(dx, dy), face, clip=geo.DEPTH_SLIDER)
    w.draw("Depth_cap", (dx + 33, dy + 34, 204, 204), clip=geo.DEPTH_SLIDER)
    if args.label:
        w.text(f"{args.depth:.1f}", (dx + 110, dy + 165, 50, 25), (255, 255, 255), 17)

    # Depth EQ.
    ex, ey = geo.EQ_SLIDER[:2]
    ax, ay, aw, ah = geo.EQ_ARC_DRAWN
    w.draw("EQ_arc_orange", (ex + ax, ey + ay, aw, ah), clip=geo.EQ_SLIDER)
    if args.eq_off:
        theta = geo.EQ_OFF_ANGLE
    else:
        theta = geo.eq_value_angle(args.eq)
    w.fill_path(eq_mask(theta).shifted(ex, ey), face, clip=geo.EQ_SLIDER)
    w.draw_centred("EQ_btn_off" if args.eq_off else "EQ_btn_on", geo.EQ_BUTTON, clip=geo.EQ_BUTTON)

    # Maker logo and information panel.
    if args.logo_hover and not args.info:
        w.draw("QX_logo_down", (527, 442, 180, 32))
    else:
        w.draw("QX_logo", (528, 443, 178, 30))
    if args.info:
        w.draw("InfoBg", (226, 150, 269, 180))

    # Bypass pill and cover.
    if args.bypass_down:
        w.draw("bypass_down1", (533 + 16, 23 + 16, 55, 13))
    else:
        w.draw("bypass1", (537, 27, 78, 36))
    if args.bypass:
        w.draw("BypassCover1", (0, 0, 720, 480))
    return w.canvas.convert("RGB")


def parser() -> argparse.ArgumentParser:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default="/tmp/brummel_preview.png")
    ap.add_argument("--images", default=IMAGES)
    ap.add_argument("--zoom", type=int, default=1)
    ap.add_argument("--depth", type=float, default=4.5)
    ap.add_argument("--label", action="store_true", help="show the Depth value label")
    ap.add_argument("--eq", type=float, default=2.6)
    ap.add_argument("--eq-off", action="store_true")
    ap.add_argument("--input", type=float, default=0.0)
    ap.add_argument("--output", type=float, default=-3.5)
    ap.add_argument("--link", action="store_true")
    ap.add_argument("--levels", type=float, nargs=4, default=[-9.0, -11.5, -14.0, -16.0])
    ap.add_argument("--bypass", action="store_true")
    ap.add_argument("--bypass-down", action="store_true")
    ap.add_argument("--preset-down", action="store_true")
    ap.add_argument("--info", action="store_true")
    ap.add_argument("--logo-hover", action="store_true")
    return ap


def main() -> None:
    args = parser().parse_args()
    compose(args).save(args.out)
    print(args.out)


if __name__ == "__main__":
    main()
