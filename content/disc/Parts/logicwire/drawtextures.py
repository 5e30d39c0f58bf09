#!/usr/bin/env python3
# Draws the logic wire's two textures (plain shapes, standard library only):
# digits.png, sixteen cells of 16 x 16 texels in one column, the digits 0 to 9
# and then A to F as seven-segment figures in white on a clear ground (a
# billboard shows cell n by moving its texture down n sixteenths), and
# wire.png, 32 x 8 texels, the strip's pattern: a light core between darker
# edges with one dark notch, repeated once per unit of wire. Run it again
# after changing a shape.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
CELL = 16

# Segments a to g of a seven-segment figure: top, upper right, lower right,
# bottom, lower left, upper left, middle.
SEGMENTS = {
    0: "abcdef", 1: "bc", 2: "abdeg", 3: "abcdg", 4: "bcfg", 5: "acdfg", 6: "acdefg", 7: "abc",
    8: "abcdefg", 9: "abcdfg", 10: "abcefg", 11: "cdefg", 12: "adef", 13: "bcdeg", 14: "adefg", 15: "aefg",
}


def segment_boxes(segment):
    # Texel boxes (x0, y0, x1, y1), end exclusive, in a 16 x 16 cell.
    return {
        "a": (4, 2, 12, 4), "b": (11, 3, 13, 8), "c": (11, 8, 13, 13), "d": (4, 12, 12, 14),
        "e": (3, 8, 5, 13), "f": (3, 3, 5, 8), "g": (4, 7, 12, 9),
    }[segment]


def digits():
    clear = (0, 0, 0, 0)
    white = (255, 255, 255, 255)
    rows = [[clear] * CELL for _ in range(CELL * 16)]
    for n in range(16):
        for segment in SEGMENTS[n]:
            x0, y0, x1, y1 = segment_boxes(segment)
            for y in range(y0, y1):
                for x in range(x0, x1):
                    rows[n * CELL + y][x] = white
    write_png(os.path.join(HERE, "digits.png"), CELL, CELL * 16, rows)


def wire():
    rows = []
    for y in range(8):
        row = []
        for x in range(32):
            grey = 255 if 2 <= y <= 5 else 150
            if 14 <= x <= 17:
                grey = 90
            row.append((grey, grey, grey, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "wire.png"), 32, 8, rows)


digits()
wire()
