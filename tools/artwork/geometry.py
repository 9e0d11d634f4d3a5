"""Where the editor draws things, in on-screen pixels of the 720 x 480 window.

These are the editor code's own numbers (segment bounds plus the offsets
inside each segment), collected so the artwork lines up with the controls
drawn over it. Change them only together with the editor.
"""
import math
from typing import Tuple

WINDOW = (720, 480)

# Input/output column: segment at (38, 57); slots sit behind the level bars.
IO_SEGMENT = (38, 57, 150, 410)
BAR_X = [38 + x for x in (26, 32, 103, 109)]      # 64, 70, 141, 147; 4 px wide
BAR_TOP = 57 + 40                                    # 97; bars are 306 tall
BAR_HEIGHT = 306
METER_BOTTOM = 57 + 40 + 309                         # lowest edge of a -60 dB mask
SLOTS = [(60, 94, 18, 314), (137, 94, 18, 314)]      # x, y, w, h
SLOT_CAPTIONS = [("IN", 69, 426), ("OUT", 146, 426)]
INPUT_SLIDER = (38 + 4, 57 + 33, 52, 323)
OUTPUT_SLIDER = (38 + 82, 57 + 33, 52, 323)
THUMB = 56                                           # thumb drawn 56 x 56
LINK_BUTTON = (38 + 53, 57 + 160, 35, 47)

# Depth knob: segment (205, 83, 310, 310), slider 271 x 271 centred in it.
DEPTH_SLIDER = (225, 103, 271, 271)
DEPTH_CENTRE = (225 + 135.5, 103 + 135.5)
DEPTH_START = 1.18 * math.pi
DEPTH_END = 2.835 * math.pi
DEPTH_BAND = (98.5, 125.5)
DEPTH_MASK_OUTER = 126.75       # outer radius of the slice that hides the value's far side
DEPTH_CAP = (33, 34, 204, 204)  # in slider coordinates
DEPTH_LABEL = (130 - 20, 185 - 20, 50, 25)  # value label, slider coordinates
DEPTH_CAPTIONS = [("Min", 263, 363), ("Max", 460, 363)]

# Depth EQ: segment (540, 70, 160, 380); the knob is its top 330 pixels.
EQ_SLIDER = (540, 70, 160, 330)
EQ_ARC_DRAWN = (-477, -127, 602, 593)   # arc image rectangle, knob coordinates
EQ_CENTRE = (-181.8, 170.0)             # circle of the band, knob coordinates
EQ_RADII = (259.0, 291.0)
EQ_START = 2.0483184                    # lower end, value minimum (LF)
EQ_END = 1.0681415                      # upper end, value maximum (HF)
EQ_OFF_ANGLE = 2.079734                 # where the mask stops while the EQ is off
EQ_BUTTON = (540 + 5, 70 + 310, 64, 64)
EQ_LABELS = ["LF", "LM", "HM", "HF"]    # Depth EQ 1, 2, 3, 4

# Pills: each normal image is drawn 78 x 36 around these centres.
PRESET_CENTRE = (66 + 42, 23 + 22)
BYPASS_CENTRE = (533 + 43, 23 + 22)

# Maker logo and information panel.
LOGO_CENTRE = (617, 458)
LOGO_SIZE = (178, 30)
INFO_PANEL = (226, 150, 269, 180)
MANUAL_LINK = (338, 268, 45, 12)


def eq_value_angle(value: float) -> float:
    """Rotary angle of a Depth EQ value (1..4) on the arc."""
    p = (value - 1.0) / 3.0
    return EQ_START + p * (EQ_END - EQ_START)


def eq_to_window(x: float, y: float) -> Tuple[float, float]:
    return x + EQ_SLIDER[0], y + EQ_SLIDER[1]
