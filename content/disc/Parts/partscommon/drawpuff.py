#!/usr/bin/env python3
# Draws steampuff.png: a soft round white puff in its alpha (16 x 16, RGBA),
# the particle of the steam parts' puffs, which their shader tints by each
# particle's colour (standard library only). Run it again after a change.
import os
import sys

SIZE = 16
HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder among the part's files
sys.path.insert(0, os.path.dirname(HERE))
from drawpng import RGBA, write_raw  # noqa: E402


rows = b""
for y in range(SIZE):
    rows += b"\x00"
    for x in range(SIZE):
        dx = (x + 0.5 - SIZE / 2) / (SIZE / 2)
        dy = (y + 0.5 - SIZE / 2) / (SIZE / 2)
        # Dense in the middle, thinning out to nothing at the rim.
        alpha = max(0.0, 1.0 - (dx * dx + dy * dy) ** 0.5) ** 2
        rows += bytes((255, 255, 255, int(round(255 * alpha))))
write_raw(os.path.join(HERE, "steampuff.png"), SIZE, SIZE, RGBA, rows)
