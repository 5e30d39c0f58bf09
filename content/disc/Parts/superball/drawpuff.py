#!/usr/bin/env python3
# Draws puff.png: a soft white ring in grey and alpha (32 x 32), the particle of
# the super ball's bounce puff, which its shader tints by each particle's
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
        # Strongest on a ring at 0.6 of the radius, nothing at the rim.
        ring = max(0.0, 1.0 - abs(d - 0.6) / 0.4)
        alpha = ring * ring * (3.0 - 2.0 * ring)
        rows += bytes((255, int(round(255 * alpha))))
write_raw(os.path.join(HERE, "puff.png"), SIZE, SIZE, GREY_ALPHA, rows)
