#!/usr/bin/env python3
# Draws the producer's bar strip, bar.png (standard library only): 64 x 8
# texels, eight cells of 8 texels side by side, the left half lit green and
# the right half dark, with a thin dark gap between cells. A setting bar
# shows step n by moving its texture n eighths to the left, so one more
# cell of the lit half comes into the bar's window per step. Run it again
# after changing the strip.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import write_png  # noqa: E402
WIDTH, HEIGHT, CELL = 64, 8, 8
LIT = (90, 230, 80, 255)
DARK = (30, 40, 30, 255)
GAP = (10, 12, 10, 255)


def texel(x, y):
    if x % CELL == CELL - 1 or y in (0, HEIGHT - 1):
        return GAP
    return LIT if x < WIDTH // 2 else DARK


rows = [[texel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
write_png(os.path.join(HERE, "bar.png"), WIDTH, HEIGHT, rows)
