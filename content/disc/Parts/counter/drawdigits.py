#!/usr/bin/env python3
# Draws the counter's digit strip, digits.png (plain shapes, standard library
# only): sixteen cells of 16 x 16 texels in one column, the digit d in cell d
# as a seven-segment figure in white on a dark ground, the last six cells
# dark. A cylinder shows cell n by moving its texture down n sixteenths. Run
# it again after changing a shape.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
from drawshapes import DIGIT_CELL, DIGIT_CELLS, digit_strip  # noqa: E402

ORDER = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]
GROUND = (30, 30, 34, 255)
INK = (240, 240, 240, 255)

write_png(os.path.join(HERE, "digits.png"), DIGIT_CELL, DIGIT_CELL * DIGIT_CELLS, digit_strip(ORDER, GROUND, INK))
