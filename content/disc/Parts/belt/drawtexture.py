#!/usr/bin/env python3
# Draws the belt's texture (standard library only): belt.png, 32 x 8
# texels, dark rubber with two lighter ridges across it, so that the belt's
# motion shows as it scrolls; the belt repeats it a whole number of times
# round its loop. Run it again after changing the pattern.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
WIDTH, HEIGHT = 32, 8


def belt():
    rows = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            edge = y == 0 or y == HEIGHT - 1
            ridge = x % 16 in (0, 1)
            value = 40 if edge else (110 if ridge else 70)
            row.append((value, value, value + 6, 255))
        rows.append(row)
    write_png(os.path.join(HERE, "belt.png"), WIDTH, HEIGHT, rows)


if __name__ == "__main__":
    belt()
