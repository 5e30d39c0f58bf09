#!/usr/bin/env python3
# Draws the clock's digit strip, digits.png (plain shapes, standard library
# only): sixteen cells of 16 x 16 texels in one column, the digits 1 to 9 in
# cells 0 to 8 and 0 in cell 9 as seven-segment figures in red on a dark
# ground, the last six cells dark. A figure shows cell n by moving its
# texture down n sixteenths. Run it again after changing a shape.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
CELL = 16
ORDER = [1, 2, 3, 4, 5, 6, 7, 8, 9, 0]
GROUND = (24, 20, 20, 255)
INK = (255, 70, 40, 255)

# Segments a to g of a seven-segment figure: top, upper right, lower right,
# bottom, lower left, upper left, middle.
SEGMENTS = {0: "abcdef", 1: "bc", 2: "abdeg", 3: "abcdg", 4: "bcfg", 5: "acdfg", 6: "acdefg", 7: "abc",
            8: "abcdefg", 9: "abcdfg"}
BOXES = {"a": (4, 2, 12, 4), "b": (11, 3, 13, 8), "c": (11, 8, 13, 13), "d": (4, 12, 12, 14),
         "e": (3, 8, 5, 13), "f": (3, 3, 5, 8), "g": (4, 7, 12, 9)}


rows = [[GROUND] * CELL for _ in range(CELL * 16)]
for cell, digit in enumerate(ORDER):
    for segment in SEGMENTS[digit]:
        x0, y0, x1, y1 = BOXES[segment]
        for y in range(y0, y1):
            for x in range(x0, x1):
                rows[cell * CELL + y][x] = INK
write_png(os.path.join(HERE, "digits.png"), CELL, CELL * 16, rows)
