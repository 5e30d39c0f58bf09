#!/usr/bin/env python3
# Draws the rope's texture (standard library only): rope.png, 32 x 32 texels,
# three strands twisted around the tube: diagonal bands of light hemp between
# darker grooves, running once round the tube (u, across) and once along one
# unit of rope (v, along), so the twist repeats seamlessly. Run it again after
# changing the pattern.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import RGB, write_png  # noqa: E402
SIZE = 32
STRANDS = 3


def texel(x, y):
    # Position across one strand's band, 0 to 1, along the diagonal.
    phase = ((x + y) * STRANDS / SIZE) % 1.0
    # Light in the middle of a strand, dark in the groove between two.
    light = 1.0 - abs(phase - 0.5) * 2.0
    shade = 0.45 + 0.55 * light
    return (int(205 * shade), int(170 * shade), int(110 * shade))


def main():
    rows = [[texel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    write_png(os.path.join(HERE, "rope.png"), SIZE, SIZE, rows, RGB)


if __name__ == "__main__":
    main()
