#!/usr/bin/env python3
# Draws the form's texture (standard library only): grain.png, 32 x 32
# texels of light grey with darker streaks along x and a faint cross-hatch,
# so that the material shaders' colours show a grain that tiles once per
# grid unit as the form grows. Run it again after changing the pattern.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
SIZE = 32


def grain():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            streak = (y * 7 + (x // 8) * 3) % 11 in (0, 1)
            hatch = (x + y) % 16 == 0 or (x - y) % 16 == 0
            edge = x == 0 or y == 0
            value = 200
            if streak:
                value -= 45
            if hatch:
                value -= 20
            if edge:
                value -= 60
            row.append((value, value, value, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "grain.png"), SIZE, SIZE, rows)


if __name__ == "__main__":
    grain()
