#!/usr/bin/env python3
# Draws the background pieces' shared texture, wall.png: 32 x 32 light
# blocks with darker joints (two rows of blocks, the second shifted by half a
# block), which each piece's shader tints in its theme's colour; stretching a
# piece repeats the blocks. Run it again after changing the pattern.
import os
import sys

sys.path.insert(0, os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")))
from pngimage import write_png  # noqa: E402

SIZE = 32
BLOCK = (235, 235, 235, 255)
JOINT = (150, 150, 150, 255)


def main():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            shift = 8 if y >= 16 else 0
            joint = y % 16 in (0, 15) or (x + shift) % 16 in (0, 15)
            row.append(JOINT if joint else BLOCK)
        rows.append(row)
    write_png(os.path.join(os.path.dirname(os.path.abspath(__file__)), "wall.png"), rows)


if __name__ == "__main__":
    main()
