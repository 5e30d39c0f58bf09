#!/usr/bin/env python3
# Draws flame.png: a soft white spot in grey and alpha (32 x 32), the particle
# of the hover board's exhaust, which its shader tints by each particle's
# colour (standard library only). Run it again after a change.
import os
import sys

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import GREY_ALPHA, write_raw  # noqa: E402


rows = b""
for y in range(SIZE):
    rows += b"\x00"
    for x in range(SIZE):
        dx = (x + 0.5 - SIZE / 2) / (SIZE / 2)
        dy = (y + 0.5 - SIZE / 2) / (SIZE / 2)
        d = min(1.0, (dx * dx + dy * dy) ** 0.5)
        # Full in the middle, fading smoothly to nothing at the rim.
        spot = 1.0 - d
        alpha = spot * spot * (3.0 - 2.0 * spot)
        rows += bytes((255, int(round(255 * alpha))))
write_raw(os.path.join(HERE, "flame.png"), SIZE, SIZE, GREY_ALPHA, rows)
