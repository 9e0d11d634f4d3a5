"""The types the drawing code passes around: per-pixel arrays over a layer's
design coordinates, colours and rectangles in on-screen units."""
from typing import Any, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

# One float per pixel of a layer, (h, w): design coordinates, signed distances,
# coverage, angles.
Field = npt.NDArray[np.float64]
# A field, or one number that stands for it everywhere.
FieldOrNumber = Union[Field, float]
# What a layer paints through: 0..1 per pixel in any numeric array (a yes-or-no mask
# too), or one number for every pixel.
Coverage = Union[npt.NDArray[Any], float]
# RGB per pixel, (h, w, 3), 0..255.
ColourField = npt.NDArray[np.float64]

Colour = Tuple[int, int, int]
Paint = Union[Colour, ColourField]
# Positions 0..1 along a ramp and the colour at each.
ColourStops = Sequence[Tuple[float, Colour]]

Size = Tuple[int, int]                      # width, height in PNG pixels
Rect = Tuple[float, float, float, float]    # x, y, width, height in design units
Point = Tuple[float, float]

# RGBA per pixel of an image read back, (h, w, 4), 0..255; and a yes or no per pixel.
Pixels = npt.NDArray[np.int_]
Mask = npt.NDArray[np.bool_]
